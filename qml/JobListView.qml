// The job list of the list panel: one entry per job with centring the view on its robot and
// deleting it; an expanded entry shows every key of the job with its value.
import QtQuick 2.15
import ambrix.jobcontainer 1.0
import ambrix.myambrix4 1.0
import ambrix.noticeboard 1.0

ListView {
    id: jobListView

    // Rows go by ascending id, so a job that comes or goes moves the rows after it, and another
    // job's delete image can come under the pointer just as the operator clicks. A delete acts
    // only on a row that has shown its job at its place for this long (about an operator's
    // reaction time, in ms) before the press, and still shows it there at the release; any
    // other deletes nothing, and the operator is told.
    property int reactionTime: 500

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

        // Where the row stands in the list's view, and the job it shows there: a job that comes
        // or goes before it, an expanded row above it or a scroll moves it.
        readonly property real rowPlace: y - jobListView.contentY
        readonly property int shownJob: model.jobId
        // The row has shown its job at its place for the reaction time.
        property bool steady: false
        // Of the press on the delete image: whether the row was steady, and whether it changed
        // since.
        property bool _aimed: false
        property bool _changedSincePress: false

        function _changed() {
            steady = false
            _changedSincePress = true
            steadyTimer.restart()
        }
        onRowPlaceChanged: _changed()
        onShownJobChanged: _changed()
        function _aim() {
            _aimed = steady
            _changedSincePress = false
        }
        function _missed() { return !_aimed || _changedSincePress }

        Timer {
            id: steadyTimer
            interval: jobListView.reactionTime
            running: true
            onTriggered: entry.steady = true
        }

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
                            onPressed: entry._aim()
                            onReleased: {
                                if (entry._missed())
                                    NoticeBoard.showPlain(qsTr("The job list changed just before the click: no job was deleted."))
                            }
                            onClicked: {
                                if (!entry._missed())
                                    MyAmbrix4.deleteJob(model.jobId)
                            }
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
