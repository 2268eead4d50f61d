// The connect popover: the fleet master's address and a button that connects, abandons a
// connection attempt or disconnects.
import QtQuick 2.15
import ambrix.mycom 1.0
import "controls" as Controls
import "Constants.js" as Global

PopoverBase {
    id: connectDialog

    title: qsTr("Connection")
    width: 200
    height: 300

    // The connection's states: 0 disconnected, 1 connecting, 2 connected.
    readonly property bool disconnected: MyCom.connectionStatus === 0
    readonly property bool connected: MyCom.connectionStatus === 2

    function establishConnection() {
        MyCom.establishConnection()
        mainWindow.popoverMode = Global.popoverInvisible
    }

    Column {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30
        spacing: 10

        Row {
            width: parent.width
            spacing: 5

            Text {
                id: addressLabel
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                font.pointSize: 10
                textFormat: Text.PlainText
                text: qsTr("Address:")
            }
            MyTextField {
                id: addressField
                objectName: "addressField"
                width: parent.width - addressLabel.width - parent.spacing
                text: MyCom.serverAddress
                enabled: connectDialog.disconnected
                onEditingFinished: MyCom.serverAddress = text
                Keys.onReturnPressed: connectDialog.storeAndConnect()
                Keys.onEnterPressed: connectDialog.storeAndConnect()
            }
        }

        Controls.Button {
            id: connectButton
            objectName: "connectButton"
            width: parent.width
            text: connectDialog.connected ? qsTr("Disconnect") : qsTr("Connect")
            onClicked: {
                if (connectDialog.disconnected) {
                    connectDialog.establishConnection()
                } else {
                    MyCom.closeConnection()
                    mainWindow.popoverMode = Global.popoverInvisible
                }
            }
        }
    }

    function storeAndConnect() {
        MyCom.serverAddress = addressField.text
        establishConnection()
    }
}
