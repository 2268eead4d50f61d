// Placeholder of the robot item: binds to its robot and goes with it.
import QtQuick 2.15

Item {
    id: robot
    objectName: "robot"

    property var robotData: null

    function id() { return robotData ? robotData.id : -1 }
    function poseManipulationAccepted() {}
    function setScanEnabled(enabled) {}

    Component.onCompleted: if (robotData) robotData.hasUIElement = true
    Connections {
        target: robot.robotData
        function onRemoved() { robot.destroy() }
    }
}
