// A band 10 px thick between two points, coloured from green (cost 0) to red (cost 1).
import QtQuick 2.15

Rectangle {
    id: planLine
    objectName: "line"

    property point p0: Qt.point(0, 0)
    property point p1: Qt.point(0, 0)
    property real cost: 0

    width: 1
    height: 10
    color: "lightgreen"
    opacity: 0.5
    visible: false

    function setLine(x0, y0, x1, y1, segmentCost) {
        p0 = Qt.point(x0, y0)
        p1 = Qt.point(x1, y1)
        cost = segmentCost
        var dx = x1 - x0
        var dy = y1 - y0
        width = Math.sqrt(dx * dx + dy * dy)
        x = (x0 + x1) / 2 - width / 2
        y = (y0 + y1) / 2 - height / 2
        rotation = Math.atan2(dy, dx) * 180 / Math.PI
        color = Qt.rgba(segmentCost, 1 - segmentCost, 0, 1)
    }
}
