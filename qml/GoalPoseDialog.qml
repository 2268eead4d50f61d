// The pose popover of the selected goal-pose item: the pose's type, a station at the pose's
// position, and removing the pose. Everything is skipped while no pose is selected.
import QtQuick 2.15
import ambrix.goalpose 1.0 as Model
import ambrix.goalposecontainer 1.0
import ambrix.stationscontainer 1.0
import "controls" as Controls
import "Constants.js" as Global

PopoverBase {
    id: goalPoseDialog

    readonly property var goalPose: mainWindow.currentGoalPoseItem && mainWindow.currentGoalPoseItem.goalPose
                                    ? mainWindow.currentGoalPoseItem.goalPose : null

    title: goalPose ? qsTr("Pose") + " " + goalPose.id : qsTr("Pose")
    width: 200
    height: 330

    // The three buttons have no group of their own: the pose's type keeps the choice single.
    function showType() {
        var type = goalPose ? goalPose.type : -1
        normalButton.checked = type === Model.GoalPose.GoalPoseType_Normal
        parkingButton.checked = type === Model.GoalPose.GoalPoseType_Parking
        chargingButton.checked = type === Model.GoalPose.GoalPoseType_Charging
    }
    function chooseType(button, type) {
        if (button.checked && goalPose)
            goalPose.type = type
        showType()
    }
    function close() {
        mainWindow.popoverMode = Global.popoverInvisible
    }

    onGoalPoseChanged: showType()
    Component.onCompleted: showType()
    Connections {
        target: goalPoseDialog.goalPose
        function onTypeChanged() { goalPoseDialog.showType() }
    }

    Column {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30
        spacing: 5

        Controls.GroupBox {
            width: parent.width
            title: qsTr("Type")

            Column {
                Controls.RadioButton {
                    id: normalButton
                    objectName: "normalButton"
                    text: qsTr("Normal")
                    onClicked: goalPoseDialog.chooseType(normalButton, Model.GoalPose.GoalPoseType_Normal)
                }
                Controls.RadioButton {
                    id: parkingButton
                    objectName: "parkingButton"
                    text: qsTr("Parking")
                    onClicked: goalPoseDialog.chooseType(parkingButton, Model.GoalPose.GoalPoseType_Parking)
                }
                Controls.RadioButton {
                    id: chargingButton
                    objectName: "chargingButton"
                    text: qsTr("Charging")
                    onClicked: goalPoseDialog.chooseType(chargingButton, Model.GoalPose.GoalPoseType_Charging)
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 2
            color: "white"
        }

        Controls.Button {
            objectName: "addStationButton"
            width: parent.width
            text: qsTr("Add station")
            enabled: goalPoseDialog.goalPose !== null
            onClicked: {
                var pose = goalPoseDialog.goalPose ? goalPoseDialog.goalPose.pose : null
                if (pose)
                    StationsContainer.addNewStation(pose.x, pose.y)
                goalPoseDialog.close()
            }
        }
        Controls.Button {
            objectName: "deletePoseButton"
            width: parent.width
            text: qsTr("Delete pose")
            enabled: goalPoseDialog.goalPose !== null
            onClicked: {
                var goalPose = goalPoseDialog.goalPose
                goalPoseDialog.close()
                if (!goalPose)
                    return
                mainWindow.currentGoalPoseItem = null
                GoalPoseContainer.removeGoalPose(goalPose.id)
            }
        }
    }
}
