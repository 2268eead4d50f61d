// The robot list of the list panel: one entry per robot with its signal lamp (which opens the
// robot's log manager), power-off after a confirmation and centring the view on it; an
// expanded entry shows the robot's address, pose, state and job state.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.robotcontainer 1.0
import "Constants.js" as Global

ListView {
    id: robotListView

    model: RobotContainer
    clip: true

    // Opens the log manager of a robot, over the whole window.
    function openLogManager(robotId) {
        var robot = RobotContainer.findRobot(robotId)
        if (!robot)
            return
        var component = Qt.createComponent("LogManager.qml")
        if (component.status !== Component.Ready) {
            console.warn("LogManager: " + component.errorString())
            return
        }
        component.createObject(mainWindow.contentItem, {"robotData": robot, "z": 1000})
    }

    // Asks before switching a robot off; the id is the one of the entry clicked, whatever
    // happens to the list while the question is open.
    function confirmPowerOff(robotId) {
        var component = Qt.createComponent("MessageBox.qml")
        if (component.status !== Component.Ready) {
            console.warn("MessageBox: " + component.errorString())
            return
        }
        component.createObject(mainWindow.contentItem, {
            "text": qsTr("Do you really want to <b>poweroff</b><br><b>") + "robot " + robotId + " ?</b>",
            "acceptedCallback": function() {
                var robot = RobotContainer.findRobot(robotId)
                if (robot)
                    robot.poweroff()
            },
            "rejectedCallback": function() {}
        })
    }

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: RobotContainer.count === 0
        color: "white"
        font.pixelSize: 18
        textFormat: Text.PlainText
        text: qsTr("The list of robots is empty")
    }

    delegate: Item {
        id: entry
        objectName: "robotEntry_" + model.id

        property int detailHeight: 0

        width: robotListView.width
        height: 35
        state: "Normal"
        clip: true

        states: [
            State { name: "Normal"; PropertyChanges { target: entry; height: 35 } },
            State { name: "Detail"; PropertyChanges { target: entry; height: entry.detailHeight } }
        ]

        Column {
            id: column
            anchors.fill: parent
            anchors.margins: 5
            spacing: 5

            Row {
                width: parent.width
                height: 30
                spacing: 10

                Image {
                    id: robotnoImageItem
                    objectName: "robotnoImageItem"
                    width: 30
                    height: 30
                    source: entry.state === "Detail" ? "/veldo_minus" : "/veldo_plus"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: entry.state = entry.state === "Detail" ? "Normal" : "Detail"
                    }
                }
                // The icons' 15 px left margins include the row's spacing, so that the id keeps
                // room of its own; a long id is drawn smaller rather than over its neighbours.
                Text {
                    id: textItem
                    objectName: "textItem"
                    width: parent.width - robotnoImageItem.width - lampBox.width - powerOffBox.width
                           - centerBox.width - 4 * parent.spacing
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: 18
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    textFormat: Text.PlainText
                    text: "ID: " + model.id
                }
                Item {
                    id: lampBox
                    width: 5 + 50
                    height: 30
                    RobotLamp {
                        id: robotLamp
                        objectName: "robotLamp"
                        width: 25
                        height: 50
                        x: 5 + (50 - width) / 2
                        y: (parent.height - height) / 2
                        rotation: 90
                        robotData: RobotContainer.findRobot(model.id)
                    }
                    MouseArea {
                        id: lampMouse
                        objectName: "lampMouse"
                        x: 5
                        width: 50
                        height: parent.height
                        hoverEnabled: true
                        // The log manager opens over the lamp: its tip goes with the click,
                        // and comes back only once the pointer has left and returned.
                        property bool opened: false
                        onExited: opened = false
                        onClicked: {
                            opened = true
                            robotListView.openLogManager(model.id)
                        }
                        ToolTip.visible: containsMouse && !opened
                        ToolTip.delay: 1000
                        ToolTip.timeout: Global.toolTipTimeout
                        ToolTip.text: "State: " + model.state
                    }
                }
                Item {
                    id: powerOffBox
                    width: 5 + 25
                    height: 30
                    Image {
                        id: powerOff
                        objectName: "powerOff"
                        x: 5
                        width: 25
                        height: 25
                        anchors.verticalCenter: parent.verticalCenter
                        source: "/poweroff"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: robotListView.confirmPowerOff(model.id)
                        }
                    }
                }
                Item {
                    id: centerBox
                    width: 5 + 25
                    height: 30
                    Image {
                        id: centerOnRobotItem
                        objectName: "centerOnRobotItem"
                        x: 5
                        width: 25
                        height: 25
                        anchors.verticalCenter: parent.verticalCenter
                        source: "/find"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                var robotItem = mainWindow.robotFromId(model.id)
                                if (robotItem)
                                    mainWindow.centerOnRobot(robotItem)
                            }
                        }
                    }
                }
            }

            DetailText { id: addressText; objectName: "addressText"; text: "Address: " + model.address }
            DetailText { id: poseText; objectName: "poseText"; text: "Pose: " + model.pose }
            DetailText { id: stateText; objectName: "stateText"; text: "State: " + model.state }
            DetailText { id: jobStateText; objectName: "jobStateText"; text: "JobState: " + model.jobState }
        }

        // Counts every row, the job state's too, so the expanded entry holds all of them.
        Component.onCompleted: detailHeight = robotnoImageItem.height + addressText.height + poseText.height
                                              + stateText.height + jobStateText.height + 4 * 5 + 2 * 5
    }

    component DetailText: Text {
        x: 15
        width: robotListView.width - 25
        height: 18
        visible: parent.parent.state === "Detail"
        color: "white"
        font.pixelSize: 16
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
