// A group of settings on a dark panel: white title, white frame.
import QtQuick 2.15
import QtQuick.Controls 2.15

GroupBox {
    id: control

    label: Label {
        x: control.leftPadding
        width: control.availableWidth
        text: control.title
        color: "white"
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    background: Rectangle {
        y: control.topPadding - control.padding
        width: parent.width
        height: parent.height - control.topPadding + control.padding
        color: "transparent"
        border.color: "white"
        radius: 2
    }
}
