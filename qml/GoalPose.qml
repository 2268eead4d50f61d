// Placeholder of the goal-pose item: binds to its goal pose and goes with it.
import QtQuick 2.15

Item {
    id: goalPoseItem

    property var goalPose: null

    Component.onCompleted: if (goalPose) goalPose.qmlObj = goalPoseItem
    Connections {
        target: goalPoseItem.goalPose
        function onRemoved() { goalPoseItem.destroy() }
    }
}
