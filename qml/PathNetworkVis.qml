// The path-network layer: a segment item per pair of neighbouring nodes, with its arrows, and,
// for the editor, a node item per node and a corridor handle per segment. Items bind to their
// nodes and go with them; the nodes carry the markers that an item exists, so the layer can be
// asked to build the whole network again at any time and makes only what is missing.
//
// A network has thousands of nodes, so what every item would otherwise do for itself is done
// here once: the items are made a slice of a turn at a time (ItemSlices.qml); the editor's
// items are made once the editor is first opened, and its mode shows, hides, enables and
// disables them by their parts, not item by item; the selected node's path carries the mark
// that draws its items above the others (Path's "selected"), so a selection touches the items
// of two paths; and the selected node's glow is one item that follows it.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import ambrix.pathnetwork 1.0
import "Constants.js" as Global
// QtQuick has a PathLine of its own.
import "." as Scene

Item {
    id: pathNetworkVis
    objectName: "pathNetworkVis"

    // True while items are still to be made, or to be drawn as thick as their corridors or not.
    readonly property bool pending: pathSlices.pending || handleSlices.pending || corridorSlices.pending
    // The main window's setting, which the segments follow a slice at a time: every segment
    // changes its shape.
    readonly property bool corridorShown: mainWindow.showPathCorridor
    onCorridorShownChanged: corridorSlices.request()
    // The path-network editor is open; in its pointer sub-mode nodes and handles take the
    // pointer.
    readonly property bool editing: mainWindow.userInteractionMode === Global.editPathNetworkMode
    readonly property bool pointerMode: editing && mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode

    // The most nodes a slice walks of one path at a time: a path may hold all the nodes of the
    // network.
    readonly property int _chunkNodes: 4
    // The path marked selected; the guard of an object property clears it when the path goes.
    property QtObject _selectedPath: null
    // The editor has been open: its items are made, and kept.
    property bool _editorItems: false

    onEditingChanged: {
        if (editing && !_editorItems) {
            _editorItems = true
            pathSlices.request()
            handleSlices.request()
        }
    }

    // A path's nodes in runs of _chunkNodes, for the slices: the runs of one path share one
    // list of its nodes, fetched by the first run that is made.
    function _chunksOf(path, chunks) {
        var nodes = { list: null }
        var count = path.count
        for (var from = 0; from < count; from += _chunkNodes)
            chunks.push({ objectName: "", path: path, nodes: nodes, from: from })
    }

    function createPath(path) {
        if (!path)
            return
        var chunks = []
        _chunksOf(path, chunks)
        pathSlices.append(chunks)
    }

    function createNetwork() {
        pathSlices.request()
    }

    function _makeChunk(chunk) {
        if (!pathSlices.alive(chunk.path))
            return false
        if (!chunk.nodes.list)
            chunk.nodes.list = chunk.path.nodes()
        var nodes = chunk.nodes.list
        var end = Math.min(nodes.length, chunk.from + _chunkNodes)
        var made = false
        for (var i = chunk.from; i < end; ++i) {
            var node = nodes[i]
            if (!pathSlices.alive(node))
                continue
            if (_editorItems && !node.hasUIElement) {
                nodeComponent.createObject(pathNodeVis, {"pathNodeData": node})
                made = true
            }
            var previous = i > 0 ? nodes[i - 1] : null
            // A node deleted meanwhile: the list is old, and the path's change that deleted it
            // brings a pass of its own.
            if (node.hasLineElement === false && previous && pathSlices.alive(previous)) {
                var line = lineComponent.createObject(pathLineVis, {"n0": previous, "n1": node,
                                                                    "corridorShown": corridorShown})
                line.arrows = arrowComponent.createObject(pathArrowVis, {"line": line})
                if (_editorItems)
                    _makeHandle(line)
                made = true
            }
        }
        return made
    }

    function _makeHandle(line) {
        if (line.objectName !== "line" || line.handle || !line.n0)
            return false
        line.handle = handleComponent.createObject(pathHandleVis, {"line": line})
        return true
    }

    function _markSelectedPath() {
        var node = mainWindow.currentPathNode
        var path = node && node.path ? node.path : null
        if (_selectedPath === path)
            return
        if (_selectedPath)
            _selectedPath.selected = false
        _selectedPath = path
        if (path)
            path.selected = true
    }

    Component.onCompleted: {
        _editorItems = editing
        createNetwork()
        _markSelectedPath()
    }

    Connections {
        target: PathNetwork
        function onNetworkChanged() { pathNetworkVis.createNetwork() }
        function onPathChanged(path) { pathNetworkVis.createPath(path) }
    }
    Connections {
        target: mainWindow
        function onCurrentPathNodeChanged() { pathNetworkVis._markSelectedPath() }
    }

    ItemSlices {
        id: pathSlices
        objectName: "pathSlices"
        fetch: function () {
            var paths = PathNetwork.network()
            var chunks = []
            for (var i = 0; i < paths.length; ++i)
                pathNetworkVis._chunksOf(paths[i], chunks)
            return chunks
        }
        make: pathNetworkVis._makeChunk
    }

    ItemSlices {
        id: corridorSlices
        objectName: "corridorSlices"
        fetch: function () { return pathLineVis.children }
        make: function (line) {
            if (line.objectName !== "line" || line.corridorShown === pathNetworkVis.corridorShown)
                return false
            line.corridorShown = pathNetworkVis.corridorShown
            return true
        }
    }

    // The handles of the segments made before the editor was first opened.
    ItemSlices {
        id: handleSlices
        objectName: "handleSlices"
        fetch: function () { return pathLineVis.children }
        make: pathNetworkVis._makeHandle
    }

    Component {
        id: nodeComponent
        PathNode {}
    }

    Component {
        id: lineComponent
        Scene.PathLine {}
    }

    Component {
        id: arrowComponent
        PathArrows {}
    }

    Component {
        id: handleComponent
        PathCorridorHandle {}
    }

    Item {
        id: pathLineVis
        objectName: "pathLineVis"
        anchors.fill: parent
        z: 1
    }

    // The segments' arrows, above all bands.
    Item {
        id: pathArrowVis
        objectName: "pathArrowVis"
        anchors.fill: parent
        z: 2
    }

    // The corridor handles, above the segments, in the editor's pointer sub-mode; not while the
    // segments are still taking their corridors' thickness, when a handle would stand where its
    // segment's edge is yet to go (over a station beside the path, say).
    Item {
        id: pathHandleVis
        objectName: "pathHandleVis"
        anchors.fill: parent
        z: 3
        visible: pathNetworkVis.pointerMode && !corridorSlices.pending
        enabled: visible
    }

    // The nodes, in the editor; they take the pointer in its pointer sub-mode.
    Item {
        id: pathNodeVis
        objectName: "pathNodeVis"
        anchors.fill: parent
        z: 10
        visible: pathNetworkVis.editing
        enabled: pathNetworkVis.pointerMode
    }

    // The selected node's yellow glow, over the node as its disc's own shadow lay.
    Item {
        id: highlight
        objectName: "pathNodeHighlight"
        readonly property var node: pathNetworkVis.editing ? mainWindow.currentPathNode : null
        readonly property bool _shown: node !== null && node !== undefined && pathSlices.alive(node)
                                       && node.position !== undefined
        z: 11
        width: 60
        height: 60
        visible: _shown
        x: _shown ? Global.m2px(node.position.x) - width / 2 : 0
        y: _shown ? Global.m2py(node.position.y) - height / 2 : 0

        Image {
            id: highlightDisc
            anchors.fill: parent
            // Loaded once shown: a picture loaded takes its place in the renderer's shared
            // texture, where the robots' pictures share one.
            source: highlight._shown ? "/pathnode_green" : ""
            visible: false
        }

        DropShadow {
            anchors.fill: highlightDisc
            source: highlightDisc
            samples: 16
            radius: 12
            spread: 0.5
            color: "yellow"
        }
    }
}
