// The message log as a list: a click shows an entry's detail; the save image writes every
// entry to a file the operator chooses.
import QtQuick 2.15
import QtQuick.Dialogs 1.3
import ambrix.log 1.0

ListView {
    id: logWindow

    model: Log

    Connections {
        target: Log
        function onNewMessage() { logWindow.currentIndex = logWindow.count - 1 }
    }

    delegate: Rectangle {
        id: entry

        width: logWindow.width - 10
        height: 20
        x: 5
        z: 2
        color: "white"

        states: State {
            name: "Details"
            PropertyChanges { target: entry; height: 40 }
            PropertyChanges { target: entryText; text: model.message + "\n  " + model.detail }
        }

        Text {
            id: entryText
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            color: "black"
            font.pixelSize: 16
            textFormat: Text.PlainText
            text: model.message
        }
        MouseArea {
            anchors.fill: parent
            onClicked: entry.state = entry.state === "Details" ? "" : "Details"
        }
    }

    Image {
        objectName: "saveButton"
        z: 10
        width: 75
        height: 75
        anchors.top: parent.top
        anchors.right: parent.right
        source: "/savebutton"

        MouseArea {
            anchors.fill: parent
            onClicked: fileDialog.open()
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Choose a file")
        modality: Qt.NonModal
        selectExisting: false
        selectMultiple: false
        selectFolder: false
        sidebarVisible: true
        folder: Log.logFileUrl()
        onAccepted: {
            Log.save(fileUrl)
            folder = Log.logFileUrl()
        }
    }
}
