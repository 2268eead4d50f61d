// The bubble every popover is drawn in: a black panel with its title at the top and an arrow
// on the bottom edge that points down at the control that opened it. A popover puts its
// controls into a child Column named "content"; the bubble fits its height to that column
// whenever it is shown.
import QtQuick 2.15

Canvas {
    id: base

    property string title: "no title"
    property int arrowy: 20
    property int arroww: 30
    property int arrowh: 12

    width: 100
    height: 100 + arrowh
    antialiasing: true

    function contentColumn() {
        for (var i = 0; i < children.length; ++i) {
            if (children[i].objectName === "content")
                return children[i]
        }
        return null
    }

    // The height the bubble needs for its content column and the arrow, or -1 without one.
    function calcHeight() {
        var content = contentColumn()
        if (!content) {
            console.warn("calcHeight no content object found")
            return -1
        }
        var h = 0
        for (var i = 0; i < content.children.length; ++i)
            h += content.children[i].height + content.spacing
        if (content.children.length > 0)
            h -= content.spacing
        return h + content.anchors.topMargin + content.anchors.margins + arrowh
    }

    onVisibleChanged: {
        if (!visible)
            return
        var h = calcHeight()
        if (h > 0)
            height = h
        requestPaint()
    }
    onArrowyChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        ctx.clearRect(0, 0, width, height)
        ctx.fillStyle = "black"
        ctx.beginPath()
        ctx.moveTo(0, 0)
        ctx.lineTo(width, 0)
        ctx.lineTo(width, height - arrowh)
        ctx.lineTo(arrowy + arroww / 2, height - arrowh)
        ctx.lineTo(arrowy, height)
        ctx.lineTo(arrowy - arroww / 2, height - arrowh)
        ctx.lineTo(0, height - arrowh)
        ctx.closePath()
        ctx.fill()
    }

    Text {
        objectName: "title"
        z: 3
        y: 4
        anchors.horizontalCenter: parent.horizontalCenter
        color: "white"
        font.bold: true
        font.pixelSize: 20
        textFormat: Text.PlainText
        text: base.title
    }
}
