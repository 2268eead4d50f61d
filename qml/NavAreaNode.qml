// A corner of a navigation area: a disc to select and drag the corner, dark green while it is
// the selected corner. A drag moves the corner once it has gone farther than 5 cm. The layer
// lets the corners take the pointer in the editor's pointer sub-mode and draws the selected
// corner's glow (NavAreaVis.qml).
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: navAreaNode
    objectName: "navAreaNode"

    property var pointData: null

    readonly property bool _current: pointData !== null && mainWindow.currentNavAreaPoint === pointData
    property bool _completed: false

    width: 40
    height: 40

    function updatePosition() {
        if (!pointData)
            return
        x = Global.m2px(pointData.position.x) - width / 2
        y = Global.m2py(pointData.position.y) - height / 2
    }

    function _bind() {
        if (!pointData) {
            navAreaNode.destroy()
            return
        }
        pointData.hasUIElement = true
        updatePosition()
        idText.text = pointData.id
    }

    onPointDataChanged: if (_completed) _bind()
    Component.onCompleted: {
        _completed = true
        if (pointData)
            _bind()
    }

    Connections {
        target: navAreaNode.pointData
        function onPositionChanged() { navAreaNode.updatePosition() }
        function onIdChanged() { idText.text = navAreaNode.pointData.id }
        function onRemoved() { navAreaNode.pointData = null }
    }

    // A picture of one of two shared textures: a disc costs the renderer four corners.
    Image {
        id: navAreaNodeVis
        objectName: "navAreaNodeVis"
        anchors.fill: parent
        source: navAreaNode._current ? "/areacorner_darkgreen" : "/areacorner_lightblue"

        Text {
            id: idText
            objectName: "idText"
            anchors.centerIn: parent
            rotation: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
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
            if (!navAreaNode.pointData)
                return
            mode = 0
            start = mapToItem(navAreaNode.parent, mouse.x, mouse.y)
            nodeStart = navAreaNode.pointData.position
            mainWindow.currentNavAreaPoint = navAreaNode.pointData
        }
        onPositionChanged: {
            if (!navAreaNode.pointData)
                return
            var p = mapToItem(navAreaNode.parent, mouse.x, mouse.y)
            var dx = Global.p2mx(p.x - start.x)
            var dy = Global.p2my(p.y - start.y)
            if (mode === 0 && Math.sqrt(dx * dx + dy * dy) > 0.05)
                mode = 1
            if (mode === 1)
                navAreaNode.pointData.position = Qt.point(nodeStart.x + dx, nodeStart.y + dy)
        }
    }
}
