// A circle drawing: a disc in the fill colour with a border in the drawing's colour.
import QtQuick 2.15
import "Constants.js" as Global

Rectangle {
    id: debugVisCircle
    objectName: "debugVisCircle"

    property var debugCircleData: null

    width: 1
    height: 10
    radius: width / 2
    color: "lightgreen"
    opacity: 1

    function update() {
        var d = debugCircleData
        if (!d)
            return
        z = d.z
        x = Global.m2px(d.x - d.radius)
        y = Global.m2py(d.y + d.radius)
        width = Global.m2px(2 * d.radius)
        height = -Global.m2py(2 * d.radius)
        color = d.fillColor
        border.width = Global.m2px(d.lineWidth)
        border.color = d.color
    }

    Component.onCompleted: update()
    Connections {
        target: debugVisCircle.debugCircleData
        function onDataChanged() { debugVisCircle.update() }
        function onRemoved() { debugVisCircle.destroy() }
    }
}
