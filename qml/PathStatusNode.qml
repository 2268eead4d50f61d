// A status point of the fleet's path network, coloured by its status: free, blocked, reserved
// or waiting. An unknown status keeps the colour it had.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: pathStatusNode
    objectName: "pathStatusNode"

    property var pathStatusData: null
    property bool _completed: false

    width: 30
    height: 30

    readonly property var _colours: ["lightgrey", "red", "green", "yellow"]

    function updateNode() {
        if (!pathStatusData)
            return
        x = Global.m2px(pathStatusData.x) - width / 2
        y = Global.m2py(pathStatusData.y) - height / 2
        var status = pathStatusData.status
        if (status >= 0 && status < _colours.length)
            nodeVis.color = _colours[status]
    }

    function _bind() {
        if (!pathStatusData) {
            pathStatusNode.destroy()
            return
        }
        nodeText.text = pathStatusData.id
        updateNode()
    }

    onPathStatusDataChanged: if (_completed) _bind()
    Component.onCompleted: {
        _completed = true
        if (pathStatusData)
            _bind()
    }

    Connections {
        target: pathStatusNode.pathStatusData
        function onStatusChanged() { pathStatusNode.updateNode() }
        function onRemoved() { pathStatusNode.pathStatusData = null }
    }

    // A picture of its colour, not a rounded rectangle: pictures of the shared texture cost
    // the renderer little, and a layout has thousands of points.
    Image {
        id: nodeVis
        objectName: "nodeVis"
        property string color: "black"
        anchors.fill: parent
        opacity: 0.5
        source: "/statusnode_" + color

        Text {
            id: nodeText
            objectName: "nodeText"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 5
            anchors.verticalCenterOffset: 5
            rotation: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
            visible: mainWindow.pathStatusNodeIdNumberVisible
            textFormat: Text.PlainText
            text: "na"
        }
    }
}
