// The robot popover: the selected robot's display switches, its kiosk view and its commands.
// Everything is skipped while no robot is selected.
import QtQuick 2.15
import ambrix.myambrix4 1.0
import ambrix.robotcontainer 1.0
import ambrix.robotdata 1.0
import "controls" as Controls
import "Constants.js" as Global

PopoverBase {
    id: robotDialog

    property bool keepCenterOnCurrentRobot: false
    readonly property var robotItem: mainWindow.currentRobotItem
    readonly property var robotData: robotItem ? robotItem.robotData : null

    title: qsTr("Robot")
    width: 250
    height: 610

    // Runs an action on the selected robot item, if there is one.
    function act(action) {
        if (robotItem)
            action(robotItem)
    }
    // Closes the popover and runs the action.
    function closeAndAct(action) {
        mainWindow.popoverMode = Global.popoverInvisible
        act(action)
    }
    function showRobotState() {
        if (!robotItem || !robotData)
            return
        laserScanBox.checked = robotItem.scanEnabled()
        cameraBox.checked = robotItem.showImage0()
        lampBox.checked = robotItem.showLamp
        centerBox.checked = keepCenterOnCurrentRobot
        planBox.checked = robotItem.showNavigationPlan
        costMapBox.checked = robotData.costMapEnabled
        limitCostMapBox.checked = robotData.costMapRadius < 5
        kioskBox.checked = robotData.kioskMode === RobotData.KioskModeType_Front
    }

    onVisibleChanged: if (visible) showRobotState()

    Column {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30
        spacing: 5

        WhiteCheckBox {
            id: laserScanBox
            objectName: "laserScanBox"
            text: qsTr("Show laser scan")
            onClicked: robotDialog.act(function(item) { item.setScanEnabled(checked) })
        }
        WhiteCheckBox {
            id: cameraBox
            objectName: "cameraBox"
            text: qsTr("Show camera")
            onClicked: robotDialog.act(function(item) { item.setShowImage0(checked) })
        }
        WhiteCheckBox {
            id: lampBox
            objectName: "lampBox"
            text: qsTr("Show lamp")
            onClicked: robotDialog.act(function(item) { item.showLamp = checked })
        }
        WhiteCheckBox {
            id: centerBox
            objectName: "centerBox"
            text: qsTr("Center view on robot")
            onClicked: robotDialog.keepCenterOnCurrentRobot = checked
        }
        WhiteCheckBox {
            id: planBox
            objectName: "planBox"
            text: qsTr("Show navigation plan")
            onClicked: robotDialog.act(function(item) { item.showNavigationPlan = checked })
        }
        WhiteCheckBox {
            id: costMapBox
            objectName: "costMapBox"
            text: qsTr("Show cost map")
            onClicked: robotDialog.act(function(item) { RobotContainer.setCostMapEnabled(item.id(), checked) })
        }
        WhiteCheckBox {
            id: limitCostMapBox
            objectName: "limitCostMapBox"
            text: qsTr("Limit cost map")
            onClicked: {
                if (robotDialog.robotData)
                    robotDialog.robotData.costMapRadius = checked ? 2 : 20
            }
        }
        WhiteCheckBox {
            id: kioskBox
            objectName: "kioskBox"
            text: qsTr("Kiosk mode front")
            onClicked: robotDialog.act(function(item) {
                if (checked) {
                    RobotContainer.setKioskModeEnabled(item.id(), RobotData.KioskModeType_Front)
                    mainWindow.userInteractionMode = Global.kioskModeUserInteractionMode
                    RobotContainer.setCostMapEnabled(item.id(), true)
                    item.showNavigationPlan = true
                } else {
                    RobotContainer.disableKioskMode()
                    mainWindow.userInteractionMode = Global.normalUserInteractionMode
                }
            })
        }

        Controls.Button {
            width: parent.width
            text: qsTr("Set inital pose")
            onClicked: robotDialog.act(function(item) {
                item.poseManipulationEnabled = true
                mainWindow.popoverMode = Global.popoverInvisible
                mainWindow.userInteractionMode = Global.setInitalPoseUserInteractionMode
            })
        }
        Controls.Button {
            width: parent.width
            text: qsTr("Remove from path network")
            onClicked: robotDialog.act(function(item) { MyAmbrix4.clearAllPathNetworkNodes(item.id()) })
        }
        Controls.Button {
            width: parent.width
            text: qsTr("Goto pose")
            onClicked: robotDialog.closeAndAct(function(item) {
                mainWindow.userInteractionMode = Global.goalPoseSelectionUserInteractionMode
            })
        }
        Controls.Button {
            width: parent.width
            text: qsTr("Drive robot")
            onClicked: robotDialog.closeAndAct(function(item) {
                mainWindow.userInteractionMode = Global.driveRobotUserInteractionMode
            })
        }
        Controls.Button {
            width: parent.width
            text: qsTr("Store current position")
            onClicked: robotDialog.closeAndAct(function(item) { MyAmbrix4.storeCurrentPosition(item.id()) })
        }
        Controls.Button {
            width: parent.width
            text: qsTr("Enable person tracking")
            onClicked: robotDialog.closeAndAct(function(item) { MyAmbrix4.setPersonTrackingEnabled(item.id(), true) })
        }
        Controls.Button {
            width: parent.width
            text: qsTr("Disable person tracking")
            onClicked: robotDialog.closeAndAct(function(item) { MyAmbrix4.setPersonTrackingEnabled(item.id(), false) })
        }
    }
}
