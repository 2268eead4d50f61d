// A node of the path network in the editor: a disc to select and drag the node, green while it
// is the selected node, drawn above the others while it belongs to the selected node's path.
// A drag moves the node once it has gone farther than 5 cm; the release snaps it onto a goal
// pose or node nearby. The layer shows the nodes in the editor and lets them take the pointer
// in its pointer sub-mode, and draws the selected node's glow; a node item reads the selection
// through its own path's mark only (PathNetworkVis.qml).
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: pathNode
    objectName: "node"

    property var pathNodeData: null

    // Only the nodes of the marked path look for the selected node.
    readonly property bool _onCurrentPath: pathNodeData ? pathNodeData.path.selected : false
    readonly property bool _current: _onCurrentPath && mainWindow.currentPathNode === pathNodeData
    property bool _completed: false

    width: 60
    height: 60
    z: _onCurrentPath ? 10 : 1

    function updatePosition() {
        if (!pathNodeData)
            return
        x = Global.m2px(pathNodeData.position.x) - width / 2
        y = Global.m2py(pathNodeData.position.y) - height / 2
    }

    function _bind() {
        if (!pathNodeData) {
            pathNode.destroy()
            return
        }
        pathNodeData.hasUIElement = true
        updatePosition()
        idText.text = pathNodeData.id
    }

    onPathNodeDataChanged: if (_completed) _bind()
    Component.onCompleted: {
        _completed = true
        if (pathNodeData)
            _bind()
    }

    Connections {
        target: pathNode.pathNodeData
        function onPositionChanged() { pathNode.updatePosition() }
        function onIdChanged() { idText.text = pathNode.pathNodeData.id }
        function onRemoved() { pathNode.pathNodeData = null }
    }

    // A picture of one of two shared textures: a disc costs the renderer four corners.
    Image {
        id: nodeVis
        objectName: "nodeVis"
        anchors.fill: parent
        source: pathNode._current ? "/pathnode_green" : "/pathnode_orange"

        Text {
            id: idText
            objectName: "idText"
            anchors.centerIn: parent
            rotation: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
            visible: mainWindow.pathNodeIdNumberVisible
            textFormat: Text.PlainText
            text: "na"
        }
    }

    MouseArea {
        id: mouseArea
        objectName: "mouseArea"
        anchors.fill: parent
        preventStealing: true

        property point start
        property point nodeStart
        property int mode: 0

        onPressed: {
            if (!pathNode.pathNodeData)
                return
            mode = 0
            start = mapToItem(pathNode.parent, mouse.x, mouse.y)
            nodeStart = pathNode.pathNodeData.position
            mainWindow.currentPathNode = pathNode.pathNodeData
        }
        onPositionChanged: {
            if (!pathNode.pathNodeData)
                return
            var p = mapToItem(pathNode.parent, mouse.x, mouse.y)
            var dx = Global.p2mx(p.x - start.x)
            var dy = Global.p2my(p.y - start.y)
            if (mode === 0 && Math.sqrt(dx * dx + dy * dy) > 0.05)
                mode = 1
            if (mode === 1)
                pathNode.pathNodeData.position = Qt.point(nodeStart.x + dx, nodeStart.y + dy)
        }
        onReleased: {
            if (pathNode.pathNodeData)
                pathNode.pathNodeData.snap()
        }
    }
}
