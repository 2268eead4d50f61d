// The job-error popover of a robot: clears the robot's error, or aborts its job as well.
import QtQuick 2.15
import ambrix.myambrix4 1.0
import "controls" as Controls
import "Constants.js" as Global

PopoverBase {
    id: robotJobErrorDialog

    title: qsTr("Robot")
    width: 250

    // Sends the command for the popover's robot, if there still is one, and closes.
    function act(command) {
        var robotItem = mainWindow.popoverRobotItem
        if (robotItem && robotItem.id() !== Global.invalidRobotId)
            command(robotItem.id())
        mainWindow.popoverMode = Global.popoverInvisible
        mainWindow.userInteractionMode = Global.normalUserInteractionMode
    }

    Column {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30
        spacing: 5

        Controls.Button {
            objectName: "clearErrorButton"
            width: parent.width
            text: qsTr("Clear error")
            onClicked: robotJobErrorDialog.act(MyAmbrix4.clearError)
        }
        Controls.Button {
            objectName: "abortJobButton"
            width: parent.width
            text: qsTr("Abort job and clear error")
            onClicked: robotJobErrorDialog.act(MyAmbrix4.abortJobAndClearError)
        }
    }
}
