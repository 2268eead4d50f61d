// A line drawing: a band as thick as the line, centred on the line's midpoint and turned
// along it.
import QtQuick 2.15
import "Constants.js" as Global

Rectangle {
    id: debugVisLine
    objectName: "debugVisLine"

    property var debugLineData: null
    property real tx: -width / 2
    property real ty: -height / 2

    width: 1
    height: 10
    color: "lightgreen"
    opacity: 1
    transform: Translate { x: debugVisLine.tx; y: debugVisLine.ty }

    function update() {
        var d = debugLineData
        if (!d)
            return
        z = d.z
        var x0 = Global.m2px(d.x0)
        var y0 = Global.m2py(d.y0)
        var dx = Global.m2px(d.x1) - x0
        var dy = Global.m2py(d.y1) - y0
        width = Math.sqrt(dx * dx + dy * dy)
        height = Global.m2px(d.width)
        x = x0 + dx / 2
        y = y0 + dy / 2
        rotation = Math.atan2(dy, dx) * 180 / Math.PI
        color = d.color
    }

    Component.onCompleted: update()
    Connections {
        target: debugVisLine.debugLineData
        function onDataChanged() { debugVisLine.update() }
        function onRemoved() { debugVisLine.destroy() }
    }
}
