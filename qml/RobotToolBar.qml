// The vertical toolbar of the selected robot: its display layers, following it with the view,
// and the three robot-bound modes (initial pose, driving by hand, choosing a goal pose). Every
// mark is a binding on the selected robot, so selecting another robot shows its state at once.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ambrix.myambrix4 1.0
import ambrix.robotcontainer 1.0
import "controls" as Controls
import "Constants.js" as Global

GridLayout {
    id: robotToolBar

    // The selected robot item while the toolbar shows: hidden, it binds to nothing.
    readonly property var robotItem: visible && mainWindow.currentRobotItem ? mainWindow.currentRobotItem : null
    readonly property var robotData: robotItem && robotItem.robotData ? robotItem.robotData : null
    readonly property int robotId: robotItem ? robotItem.id() : Global.invalidRobotId
    readonly property string robotIdText: robotItem ? String(robotId) : "na"
    readonly property int mode: mainWindow.userInteractionMode

    columns: 2
    rowSpacing: 0
    columnSpacing: 0
    width: 2 * Global.toolbarHeight

    // Leaves any popover and enters a robot-bound mode, or returns from it.
    function toggleMode(robotMode) {
        if (mode === robotMode) {
            mainWindow.userInteractionMode = Global.normalUserInteractionMode
        } else {
            mainWindow.popoverMode = Global.popoverInvisible
            mainWindow.userInteractionMode = robotMode
        }
    }

    // Tooltips stay up this long; the buttons below read it from here, their parent.
    readonly property int toolTipTimeout: Global.toolTipTimeout

    // A square button of the grid with its tooltip.
    component Pair: ModeButton {
        property string toolTipText: ""
        orientation: Qt.BottomEdge
        Layout.preferredWidth: width
        Layout.preferredHeight: height
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: parent ? parent.toolTipTimeout : 0
        ToolTip.text: toolTipText
    }

    Controls.ToolButton {
        id: closeButton
        objectName: "closeButton"
        Layout.columnSpan: 2
        Layout.preferredWidth: 2 * Global.toolbarHeight
        Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
        source: "/closeverticaltoolbar"
        backgroudColor: Global.robotColorOf(robotToolBar.robotId)
        enabled: robotToolBar.mode === Global.normalUserInteractionMode
        clickedCallback: onClicked
        function onClicked() {
            mainWindow.robotToolbarVisible = false
            mainWindow.currentRobotItem = null
        }
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("Hide robot toolbar.")
    }

    Controls.ToolButton {
        id: findRobotButton
        objectName: "findRobotButton"
        Layout.columnSpan: 2
        Layout.preferredWidth: 2 * Global.toolbarHeight
        Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
        source: "/findrobotfromtoolbar"
        clickedCallback: onClicked
        function onClicked() {
            if (robotToolBar.robotItem)
                mainWindow.centerOnRobot(robotToolBar.robotItem)
        }
        Text {
            objectName: "robotLabel"
            z: 6
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            textFormat: Text.PlainText
            text: "Robot " + robotToolBar.robotIdText
        }
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("Center view on robot.")
    }

    Pair {
        id: showLaserScanButton
        objectName: "showLaserScanButton"
        source: "/showlaserscan"
        selected: robotToolBar.robotItem !== null && robotToolBar.robotItem.scanEnabled()
        toolTipText: (selected ? qsTr("Hide") : qsTr("Show")) + qsTr(" data from rangefinder.")
        function onClicked() {
            if (robotToolBar.robotItem)
                robotToolBar.robotItem.setScanEnabled(!selected)
        }
    }

    Pair {
        id: showCameraButton
        objectName: "showCameraButton"
        source: "/showcamera"
        selected: robotToolBar.robotItem !== null && robotToolBar.robotItem.showImage0()
        toolTipText: (selected ? qsTr("Hide") : qsTr("Show")) + qsTr(" camera image.")
        function onClicked() {
            if (robotToolBar.robotItem)
                robotToolBar.robotItem.setShowImage0(!selected)
        }
    }

    Pair {
        id: showLampButton
        objectName: "showLampButton"
        source: "/showlamp"
        selected: robotToolBar.robotItem !== null && robotToolBar.robotItem.showLamp
        toolTipText: (selected ? qsTr("Hide") : qsTr("Show")) + qsTr(" robot signal lamp.")
        function onClicked() {
            if (robotToolBar.robotItem)
                robotToolBar.robotItem.showLamp = !selected
        }
    }

    Pair {
        id: showCostMapButton
        objectName: "showCostMapButton"
        source: "/showcostmap"
        selected: robotToolBar.robotItem !== null && robotToolBar.robotItem.isCostMapEnabled()
        toolTipText: (selected ? qsTr("Hide") : qsTr("Show")) + qsTr(" costmap.")
        function onClicked() {
            if (robotToolBar.robotItem)
                RobotContainer.setCostMapEnabled(robotToolBar.robotId, !selected)
        }
    }

    Pair {
        id: centerViewOnRobotButton
        objectName: "centerViewOnRobotButton"
        source: "/centerviewonrobot"
        selected: robotToolBar.robotData !== null && robotToolBar.robotData.centerViewOnRobot
        toolTipText: (selected ? qsTr("Disable") : qsTr("Enable")) + " " + qsTr("center view on robot-")
        function onClicked() {
            if (robotToolBar.robotData)
                robotToolBar.robotData.centerViewOnRobot = !selected
        }
    }

    Pair {
        id: showNavigationPlanButton
        objectName: "showNavigationPlanButton"
        source: "/shownavigationplan"
        selected: robotToolBar.robotItem !== null && robotToolBar.robotItem.showNavigationPlan
        toolTipText: (selected ? qsTr("Hide") : qsTr("Show")) + " " + qsTr("navigation plan.")
        function onClicked() {
            if (robotToolBar.robotItem)
                robotToolBar.robotItem.showNavigationPlan = !selected
        }
    }

    Pair {
        id: setInitialPoseButton
        objectName: "setInitialPoseButton"

        // The robot's laser-scan state when the initial-pose mode began, and the robot item
        // it belongs to.
        property bool scanEnabledHistory: false
        property var poseRobotItem: null

        source: "/setinitialpose"
        enabled: robotToolBar.mode === Global.normalUserInteractionMode
                 || robotToolBar.mode === Global.setInitalPoseUserInteractionMode
        selected: robotToolBar.robotItem !== null && robotToolBar.robotItem.poseManipulationEnabled
        toolTipText: (selected ? qsTr("Cancel setting the inital pose of robot")
                               : qsTr("Set the initial pose of robot")) + " " + robotToolBar.robotIdText + "."
        function onClicked() {
            var robotItem = robotToolBar.robotItem
            if (!robotItem)
                return
            if (!selected) {
                poseRobotItem = robotItem
                scanEnabledHistory = robotItem.scanEnabled()
                robotItem.poseManipulationEnabled = true
                mainWindow.popoverMode = Global.popoverInvisible
                mainWindow.userInteractionMode = Global.setInitalPoseUserInteractionMode
                robotItem.setScanEnabled(true)
            } else {
                robotItem.poseManipulationRejected()
                robotItem.setScanEnabled(false)
                mainWindow.userInteractionMode = Global.normalUserInteractionMode
            }
        }
        onSelectedChanged: {
            if (selected || !poseRobotItem)
                return
            if (poseRobotItem === robotToolBar.robotItem)
                poseRobotItem.setScanEnabled(scanEnabledHistory)
            poseRobotItem = null
        }
    }

    Pair {
        id: driveRobotButton
        objectName: "driveRobotButton"
        source: "/driverobot"
        enabled: robotToolBar.mode === Global.normalUserInteractionMode
                 || robotToolBar.mode === Global.driveRobotUserInteractionMode
        selected: robotToolBar.robotItem !== null && robotToolBar.mode === Global.driveRobotUserInteractionMode
        toolTipText: (selected ? qsTr("Cancel driving robot") : qsTr("Start manual driving of robot"))
                     + " " + robotToolBar.robotIdText + "."
        function onClicked() { robotToolBar.toggleMode(Global.driveRobotUserInteractionMode) }
    }

    Pair {
        id: gotoPoseButton
        objectName: "gotoPoseButton"
        source: "/gotopose"
        enabled: robotToolBar.mode === Global.normalUserInteractionMode
                 || robotToolBar.mode === Global.goalPoseSelectionUserInteractionMode
        selected: robotToolBar.robotItem !== null
                  && robotToolBar.mode === Global.goalPoseSelectionUserInteractionMode
        toolTipText: (selected ? qsTr("Cancel setting target pose for robot")
                               : qsTr("Start setting target pose for robot")) + " " + robotToolBar.robotIdText + "."
        function onClicked() { robotToolBar.toggleMode(Global.goalPoseSelectionUserInteractionMode) }
    }

    Controls.ToolButton {
        id: removeFromPathNetworkButton
        objectName: "removeFromPathNetworkButton"
        Layout.preferredWidth: Global.toolbarHeight
        Layout.preferredHeight: Global.toolbarHeight
        source: "/removefrompathnetwork"
        clickedCallback: onClicked
        function onClicked() {
            if (robotToolBar.robotItem)
                MyAmbrix4.clearAllPathNetworkNodes(robotToolBar.robotId)
        }
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("Remove robot") + " " + robotToolBar.robotIdText + " " + qsTr("from path network.")
    }
}
