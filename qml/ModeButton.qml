// A toolbar button with a selection bar along one edge: light green while its function is
// active, grey otherwise.
import QtQuick 2.15
import "controls" as Controls
import "Constants.js" as Global

Controls.ToolButton {
    id: modeButton

    property bool selected: false
    property int orientation: Qt.BottomEdge
    property int margin: 10
    property int margin2: 3
    property int indicatorSize: 5

    width: Global.toolbarHeight
    height: width

    function updateIndicatorPosition() {
        indicator.anchors.left = undefined
        indicator.anchors.right = undefined
        indicator.anchors.top = undefined
        indicator.anchors.bottom = undefined
        indicator.anchors.leftMargin = 0
        indicator.anchors.rightMargin = 0
        indicator.anchors.topMargin = 0
        indicator.anchors.bottomMargin = 0
        if (orientation === Qt.BottomEdge) {
            indicator.height = indicatorSize
            indicator.anchors.left = modeButton.left
            indicator.anchors.right = modeButton.right
            indicator.anchors.bottom = modeButton.bottom
            indicator.anchors.leftMargin = margin
            indicator.anchors.rightMargin = margin
            indicator.anchors.bottomMargin = margin2
        } else if (orientation === Qt.LeftEdge) {
            indicator.width = indicatorSize
            indicator.anchors.left = modeButton.left
            indicator.anchors.top = modeButton.top
            indicator.anchors.bottom = modeButton.bottom
            indicator.anchors.topMargin = margin
            indicator.anchors.bottomMargin = margin
            indicator.anchors.leftMargin = margin2
        }
    }

    onOrientationChanged: updateIndicatorPosition()
    Component.onCompleted: updateIndicatorPosition()

    Rectangle {
        id: indicator
        objectName: "indicator"
        z: 10
        color: modeButton.selected ? "lightgreen" : "grey"
    }
}
