// A dialog for the client address of the connection object in its context.
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15

PopupDialog {
    id: addressInput

    title: qsTr("Address input")
    height: 500

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: addressInput.titleBarBottom
        anchors.bottom: parent.bottom

        TextField {
            id: addressField
            objectName: "clientAddressField"
            Layout.fillWidth: true
            Layout.minimumWidth: 50
            Layout.preferredWidth: 100
            Layout.maximumWidth: 80
            Layout.minimumHeight: 40
            Layout.alignment: Qt.AlignCenter
            text: myCom.clientAddress
            onEditingFinished: myCom.clientAddress = text
        }
    }
}
