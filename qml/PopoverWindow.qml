// A popover made around a document given by name, standing above the item that opened it,
// with an arrow pointing down at it.
import QtQuick 2.15

Item {
    id: popoverWindow

    property var caller: null
    property string dialogComponent: ""
    property string title: ""
    property var dialogComponentItem: null

    z: 1000
    width: 300
    height: 300

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "black"
    }

    Canvas {
        id: arrow
        objectName: "arrow"
        z: 100
        width: 30
        height: 10
        y: popoverWindow.height
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = "black"
            ctx.beginPath()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fill()
        }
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
        text: popoverWindow.title
    }

    // Takes every click on the window.
    MouseArea {
        anchors.fill: parent
    }

    Component.onCompleted: {
        if (dialogComponent !== "") {
            var component = Qt.createComponent(dialogComponent)
            if (component.status === Component.Ready)
                dialogComponentItem = component.createObject(popoverWindow, {"z": 2, "x": 5, "y": 30})
            else
                console.warn("PopoverWindow: " + component.errorString())
        }
        if (dialogComponentItem) {
            width = dialogComponentItem.width + 10
            height = dialogComponentItem.height + 30
        }
        if (!caller || !caller.parent || !rootItem || !parent)
            return
        var px = caller.x + (caller.tx !== undefined ? caller.tx : 0)
        var py = caller.y + (caller.ty !== undefined ? caller.ty : 0)
        var point = caller.parent.mapToItem(rootItem, px, py)
        var wy = point.y - 10 - height
        var wx = point.x > rootItem.width / 2 ? point.x + caller.width - width - 3 : point.x + 3
        var placed = rootItem.mapToItem(parent, wx, wy)
        x = placed.x
        y = placed.y
        var tip = mapFromItem(rootItem, point.x, point.y)
        arrow.x = tip.x + caller.width / 2
    }
}
