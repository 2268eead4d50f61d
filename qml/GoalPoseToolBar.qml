// The toolbar of the selected goal pose in the path-network editor: close, centre the view on
// it, show or hide its move handles, remove it, and its type.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ambrix.goalpose 1.0
import ambrix.goalposecontainer 1.0
import "controls" as Controls
import "Constants.js" as Global

Item {
    id: goalPoseToolBar

    // The selected pose item, and its goal pose; null while nothing (or no pose) is selected.
    readonly property var _item: mainWindow.currentGoalPoseItem && mainWindow.currentGoalPoseItem.goalPose
                                 ? mainWindow.currentGoalPoseItem : null
    readonly property var _goalPose: _item ? _item.goalPose : null

    width: grid.width
    height: grid.height

    // From the item: a change handler may run before the binding of the pose follows.
    function _currentGoalPose() {
        return _item ? _item.goalPose : null
    }

    function updateType() {
        var goalPose = _currentGoalPose()
        var type = goalPose ? goalPose.type : -1
        normalRadioButton.checked = type === GoalPose.GoalPoseType_Normal
        parkingRadioButton.checked = type === GoalPose.GoalPoseType_Parking
        chargingRadioButton.checked = type === GoalPose.GoalPoseType_Charging
    }

    function _choose(type) {
        var goalPose = _currentGoalPose()
        if (goalPose)
            goalPose.type = type
    }

    on_ItemChanged: updateType()
    Component.onCompleted: updateType()

    Connections {
        target: goalPoseToolBar._goalPose
        function onTypeChanged() { goalPoseToolBar.updateType() }
    }

    GridLayout {
        id: grid
        columns: 2
        rowSpacing: 0
        columnSpacing: 0
        width: 2 * Global.toolbarHeight

        Controls.ToolButton {
            id: closeButton
            objectName: "closeButton"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
            source: "/closeverticaltoolbar"
            function onClicked() {
                mainWindow.currentGoalPoseItem = null
                mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Hide pose toolbar.")
        }

        Controls.ToolButton {
            id: findRobotButton
            objectName: "findRobotButton"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
            source: "/findrobotfromtoolbar"
            function onClicked() { mainWindow.centerOnGoalPose(goalPoseToolBar._item) }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Center view on pose.")

            Text {
                objectName: "findRobotLabel"
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                // Within the button's left two thirds, clear of the find icon in the third on the
                // right: a long id is drawn smaller, and one that does not fit even so is elided.
                width: parent.width * 2 / 3 - anchors.leftMargin
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 7
                elide: Text.ElideRight
                color: "white"
                textFormat: Text.PlainText
                text: "Pose " + (goalPoseToolBar._goalPose ? goalPoseToolBar._goalPose.id : "na")
            }
        }

        ModeButton {
            id: moveGoalPoseButton
            objectName: "moveGoalPoseButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/movegoalpose"
            selected: goalPoseToolBar._item ? goalPoseToolBar._item.poseManipulationEnabled : false
            function onClicked() {
                if (goalPoseToolBar._item)
                    goalPoseToolBar._item.poseManipulationEnabled = !goalPoseToolBar._item.poseManipulationEnabled
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("<b>Activate <i>move pose</i> mode.<b><br><br>"
                               + "In <i>move pose</i> you can:<br>"
                               + " - move a pose to a new position<br>"
                               + " - rotate a pose")
        }

        Controls.ToolButton {
            id: removeItemButton
            objectName: "removeItemButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/removeitem"
            function onClicked() {
                if (!goalPoseToolBar._goalPose)
                    return
                GoalPoseContainer.removeGoalPose(goalPoseToolBar._goalPose.id)
                // The selection would outlive its pose.
                mainWindow.currentGoalPoseItem = null
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Remove pose.")
        }

        Rectangle {
            id: typeRBItem
            objectName: "typeRBItem"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 2 * Global.toolbarHeight
            color: "black"

            Controls.GroupBox {
                anchors.centerIn: parent
                title: qsTr("Type")

                Column {
                    Controls.RadioButton {
                        id: normalRadioButton
                        objectName: "normalRadioButton"
                        text: qsTr("Normal")
                        onCheckedChanged: if (checked) goalPoseToolBar._choose(GoalPose.GoalPoseType_Normal)
                        onClicked: goalPoseToolBar.updateType()
                    }
                    Controls.RadioButton {
                        id: parkingRadioButton
                        objectName: "parkingRadioButton"
                        text: qsTr("Parking")
                        onCheckedChanged: if (checked) goalPoseToolBar._choose(GoalPose.GoalPoseType_Parking)
                        onClicked: goalPoseToolBar.updateType()
                    }
                    Controls.RadioButton {
                        id: chargingRadioButton
                        objectName: "chargingRadioButton"
                        text: qsTr("Charging")
                        onCheckedChanged: if (checked) goalPoseToolBar._choose(GoalPose.GoalPoseType_Charging)
                        onClicked: goalPoseToolBar.updateType()
                    }
                }
            }
        }
    }
}
