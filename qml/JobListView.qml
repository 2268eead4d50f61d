// The job list of the list panel: one entry per job with centring the view on its robot and
// deleting it; an expanded entry shows every key of the job with its value.
import QtQuick 2.15
import ambrix.jobcontainer 1.0
import ambrix.myambrix4 1.0

ListView {
    id: jobListView

    model: JobContainer
    clip: true

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: JobContainer.count === 0
        color: "white"
        font.pixelSize: 18
        textFormat: Text.PlainText
        text: qsTr("The list of jobs is empty")
    }

    delegate: Item {
        id: entry
        objectName: "jobEntry_" + model.jobId

        width: jobListView.width
        height: 35
        state: "Normal"
        clip: true

        states: [
            State { name: "Normal"; PropertyChanges { target: entry; height: 35 } },
            State {
                name: "Detail"
                PropertyChanges { target: entry; height: jobImageItem.height + jobPropertiesItem.height + 3 * 5 }
            }
        ]

        Column {
            anchors.fill: parent
            anchors.margins: 5
            spacing: 5

            Row {
                width: parent.width
                height: 30
                spacing: 10

                Image {
                    id: jobImageItem
                    objectName: "jobImageItem"
                    width: 30
                    height: 30
                    source: entry.state === "Detail" ? "/job_minus" : "/job_plus"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: entry.state = entry.state === "Detail" ? "Normal" : "Detail"
                    }
                }
                Text {
                    width: parent.width - jobImageItem.width - findBox.width - rejectBox.width - 3 * parent.spacing
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: 12
                    textFormat: Text.PlainText
                    text: "ID: " + model.jobId
                }
                Item {
                    id: findBox
                    width: 15 + 25
                    height: 30
                    Image {
                        objectName: "findJobRobot"
                        x: 15
                        width: 25
                        height: 25
                        anchors.verticalCenter: parent.verticalCenter
                        source: "/find"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                var robotItem = mainWindow.robotFromId(model.robotId)
                                if (robotItem)
                                    mainWindow.centerOnRobot(robotItem)
                            }
                        }
                    }
                }
                Item {
                    id: rejectBox
                    width: 15 + 25
                    height: 30
                    Image {
                        objectName: "deleteJob"
                        x: 15
                        width: 25
                        height: 25
                        anchors.verticalCenter: parent.verticalCenter
                        source: "/reject"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: MyAmbrix4.deleteJob(model.jobId)
                        }
                    }
                }
            }

            Text {
                id: jobPropertiesItem
                objectName: "jobPropertiesItem"
                x: 15
                width: parent.width - 15
                // One line per key, each with its value.
                readonly property var lines: {
                    var keys = model.jobKeys || []
                    var values = model.jobValues || []
                    var result = []
                    for (var i = 0; i < keys.length && i < values.length; ++i)
                        result.push(keys[i] + ": " + values[i])
                    return result
                }
                height: 18 * lines.length
                visible: entry.state === "Detail"
                color: "white"
                font.pixelSize: 16
                textFormat: Text.PlainText
                text: lines.join("\n")
            }
        }
    }
}
