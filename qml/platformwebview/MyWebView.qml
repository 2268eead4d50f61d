// Stands in for a web view where the console has none: shows the address it is given and a
// button that opens the help pages with the desktop's handler.
import QtQuick 2.15
import ambrix.help 1.0
import "../controls" as Controls

Rectangle {
    id: webView

    property url url

    color: "white"

    Column {
        anchors.centerIn: parent
        width: parent.width - 20
        spacing: 10

        Text {
            objectName: "webViewAddress"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            color: "black"
            textFormat: Text.PlainText
            text: webView.url.toString()
        }
        Controls.Button {
            objectName: "openHelpButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Open help pages")
            onClicked: Help.open()
        }
    }
}
