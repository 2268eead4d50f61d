// A combo box in the dark look of the toolbars: white text on black, a light-green scroll bar
// in its drop-down.
import QtQuick 2.15
import QtQuick.Controls 2.15

ComboBox {
    id: control

    model: ["First", "Second", "Third"]

    delegate: ItemDelegate {
        width: control.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: modelData
            color: "white"
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 40
            color: parent.hovered ? "darkgrey" : "black"
            opacity: enabled ? 1 : 0.3
        }
    }

    indicator: Canvas {
        id: canvas
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 12
        height: 8
        contextType: "2d"

        Connections {
            target: control
            function onPressedChanged() { canvas.requestPaint() }
        }

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fillStyle = control.pressed ? "lightblue" : "white"
            ctx.fill()
        }
    }

    contentItem: Text {
        leftPadding: 5
        rightPadding: control.indicator.width + control.spacing
        text: control.displayText
        font: control.font
        color: control.pressed ? "lightblue" : "white"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 40
        color: "black"
        radius: 2
        border.color: control.pressed ? "darkgrey" : "black"
        border.width: control.visualFocus ? 2 : 1
    }

    popup: Popup {
        y: control.height - 1
        width: control.width
        implicitHeight: contentItem.implicitHeight
        padding: 1

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex

            ScrollIndicator.vertical: ScrollIndicator {
                contentItem: Rectangle {
                    implicitWidth: 2
                    implicitHeight: 100
                    color: "#c2f4c6"
                }
            }
        }

        background: Rectangle {
            color: "black"
            border.color: "darkgrey"
            radius: 2
        }
    }
}
