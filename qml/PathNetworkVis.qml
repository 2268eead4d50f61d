// The path-network layer: the network drawn by one item (PathNetworkItem), every segment's band
// and arrows and, in the editor, every node's disc and every segment's corridor handle; one
// mouse area over it finds the node or handle under the pointer and drags it. A network has
// thousands of nodes: an item per node and segment cost the scene seconds to make and tens of
// kilobytes each.
//
// The selected node's path carries the mark that draws its parts above the others (Path's
// "selected"); the selected node's glow is one item that follows it.
import QtQuick 2.15
import ambrix.pathnetwork 1.0
import "Constants.js" as Global

Item {
    id: pathNetworkVis
    objectName: "pathNetworkVis"

    // A change of the network not yet drawn.
    readonly property bool pending: painter.pending
    // The path-network editor is open; in its pointer sub-mode nodes and handles take the
    // pointer.
    readonly property bool editing: mainWindow.userInteractionMode === Global.editPathNetworkMode
    readonly property bool pointerMode: editing && mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode

    // What the window can show of the layer, in its coordinates (the map view's): the mouse
    // area covers it while any node or handle is shown.
    property rect shownArea: Qt.rect(0, 0, 0, 0)

    // The path marked selected; the guard of an object property clears it when the path goes.
    property QtObject _selectedPath: null

    // Builds the whole network again.
    function createNetwork() {
        painter.rebuild()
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

    Component.onCompleted: _markSelectedPath()

    Connections {
        target: mainWindow
        function onCurrentPathNodeChanged() { pathNetworkVis._markSelectedPath() }
    }

    PathNetworkItem {
        id: painter
        objectName: "pathNetworkPainter"
        anchors.fill: parent
        network: PathNetwork
        pixelsPerMetre: Global.sceneScale
        corridorShown: mainWindow.showPathCorridor
        nodesShown: pathNetworkVis.editing
        handlesShown: pathNetworkVis.pointerMode
        idsShown: mainWindow.pathNodeIdNumberVisible
        idRotation: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
        currentNode: pathNetworkVis.editing && mainWindow.currentPathNode ? mainWindow.currentPathNode : null
    }

    // A press on a node selects it, and a drag beyond 5 cm moves it; the release snaps it onto
    // a goal pose or node nearby. A press on a corridor handle widens or narrows the corridor
    // by the distance the pointer moves away from the segment. A press elsewhere goes through
    // to what lies below.
    // Over what the window shows, while discs or handles are drawn: the layer itself has no size.
    LayerClickArea {
        id: dragArea
        objectName: "pathNetworkMouseArea"
        shownArea: pathNetworkVis.shownArea
        drawn: painter.pointerBounds
        z: 10
        enabled: pathNetworkVis.pointerMode
        preventStealing: true

        property var node: null
        property var handle: null
        property point start
        property point nodeStart
        property bool moving: false

        // In the layer's coordinates.
        function _at(mouse) { return Qt.point(mouse.x + x, mouse.y + y) }

        onPressed: {
            var p = _at(mouse)
            node = painter.nodeAt(p.x, p.y)
            handle = null
            start = p
            if (node) {
                moving = false
                nodeStart = node.position
                mainWindow.currentPathNode = node
                return
            }
            var found = painter.handleAt(p.x, p.y)
            if (found.path) {
                handle = found
                return
            }
            mouse.accepted = false
        }
        onPositionChanged: {
            var p = _at(mouse)
            if (node && Global.alive(node)) {
                var dx = Global.p2mx(p.x - start.x)
                var dy = Global.p2my(p.y - start.y)
                if (!moving && Math.sqrt(dx * dx + dy * dy) > 0.05)
                    moving = true
                if (moving)
                    node.position = Qt.point(nodeStart.x + dx, nodeStart.y + dy)
            } else if (handle && Global.alive(handle.path)) {
                // The distance moved away from the segment's upper edge, whichever way it runs.
                var outwards = (p.x - start.x) * Math.sin(handle.angle) - (p.y - start.y) * Math.cos(handle.angle)
                handle.path.corridorWidth = Global.p2mx(handle.thickness + outwards)
            }
        }
        onReleased: {
            if (node && Global.alive(node))
                node.snap()
            node = null
            handle = null
        }
        onCanceled: {
            node = null
            handle = null
        }
    }

    // The selected node's yellow glow.
    SelectionGlow {
        objectName: "pathNodeHighlight"
        z: 11
        width: 60
        height: 60
        point: pathNetworkVis.editing ? mainWindow.currentPathNode : null
        picture: "/pathnode_green"
    }
}
