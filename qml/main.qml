// The main window. A placeholder until the scene is built: it shows the version and the
// fleet master's connection, and connects on request.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ambrix.mycom 1.0
import ambrix.robotcontainer 1.0

Window {
    id: root
    objectName: "mainWindow"

    readonly property var _statusTexts: [qsTr("not connected"), qsTr("connecting"), qsTr("connected")]

    width: 640
    height: 480
    visible: true
    title: qsTr("Ambrix %1").arg(AmbrixVersion)

    Column {
        anchors.centerIn: parent
        spacing: 12

        Label {
            text: qsTr("Ambrix %1").arg(AmbrixVersion)
            font.pixelSize: 20
        }
        Label {
            objectName: "connectionLabel"
            text: qsTr("Fleet master %1: %2, %3 robots").arg(MyCom.serverAddress)
                  .arg(root._statusTexts[MyCom.connectionStatus] || "").arg(RobotContainer.count)
            textFormat: Text.PlainText
        }
        Button {
            objectName: "connectButton"
            text: qsTr("Connect")
            onClicked: MyCom.establishConnection()
        }
    }
}
