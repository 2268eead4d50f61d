// The job-error popover of a robot: clears the robot's error, or aborts its job as well.
import QtQuick 2.15
import ambrix.myambrix4 1.0
import "controls" as Controls
import "Constants.js" as Global

PopoverBase {
    id: robotJobErrorDialog

    // The robot the popover was opened for: it keeps it while it is open, whatever robot is
    // selected meanwhile. Once the robot has left the fleet's table, the popover says so and
    // sends nothing.
    property int robotId: Global.invalidRobotId
    property QtObject robotData: null
    property bool robotLeft: false

    title: qsTr("Robot")
    width: 250

    // Takes the robot of the item whose icon opened it.
    function showFor(robotItem) {
        robotId = robotItem ? robotItem.id() : Global.invalidRobotId
        robotData = robotItem ? robotItem.robotData : null
        robotLeft = false
        title = robotItem ? "Robot " + robotId : qsTr("Robot")
    }

    // Sends the command for its robot, if it is still in the fleet, and closes.
    function act(command) {
        if (!robotLeft && robotId !== Global.invalidRobotId)
            command(robotId)
        mainWindow.popoverMode = Global.popoverInvisible
        mainWindow.userInteractionMode = Global.normalUserInteractionMode
    }

    Connections {
        target: robotJobErrorDialog.robotData
        ignoreUnknownSignals: true
        function onRemoved() { robotJobErrorDialog.robotLeft = true }
    }
    // The bubble fits the line that says so, once it is laid out.
    function fit() {
        if (!visible)
            return
        var h = calcHeight()
        if (h > 0)
            height = h
    }

    Column {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30
        spacing: 5

        Text {
            objectName: "robotLeftText"
            width: parent.width
            height: visible ? implicitHeight : 0
            visible: robotJobErrorDialog.robotLeft
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: qsTr("Robot %1 is no longer in the fleet: nothing is sent for it.").arg(robotJobErrorDialog.robotId)
            onHeightChanged: robotJobErrorDialog.fit()
        }
        Controls.Button {
            objectName: "clearErrorButton"
            width: parent.width
            enabled: !robotJobErrorDialog.robotLeft
            text: qsTr("Clear error")
            onClicked: robotJobErrorDialog.act(MyAmbrix4.clearError)
        }
        Controls.Button {
            objectName: "abortJobButton"
            width: parent.width
            enabled: !robotJobErrorDialog.robotLeft
            text: qsTr("Abort job and clear error")
            onClicked: robotJobErrorDialog.act(MyAmbrix4.abortJobAndClearError)
        }
    }
}
