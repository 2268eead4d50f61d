// Stands in for a pop-up dialog type the console does not have: a dark panel with a title
// bar; the content goes below `titleBarBottom`.
import QtQuick 2.15

Rectangle {
    id: popupDialog

    property string title: ""
    readonly property real titleBarBottom: titleBar.y + titleBar.height

    width: 300
    height: 200
    color: "black"

    Rectangle {
        id: titleBar
        width: parent.width
        height: 30
        color: "#303050"

        Text {
            objectName: "popupDialogTitle"
            anchors.centerIn: parent
            color: "white"
            font.bold: true
            textFormat: Text.PlainText
            text: popupDialog.title
        }
    }
}
