// The goal pose the operator handles: the selected one (the main window's currentGoalPoseItem),
// or the one taken as a station's approach (currentStationGoalPose). The map view makes it when
// a goal pose is clicked; every goal pose is drawn by the goal-pose layer's one item
// (GoalPosesItem), and this item adds what the operator handles: the selection marker under the
// goal pose's marker and the pose manipulator above the layer. It lies on the goal pose's
// position and follows it.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: goalposeItem
    objectName: "goalposeItem"

    property var goalPose: null
    property bool poseManipulationEnabled: false
    // The selection marker shows.
    property bool selected: false
    // Where the manipulator lies: above the goal poses' layer.
    property Item manipulatorLayer: null

    x: goalPose ? Global.m2px(goalPose.x) : 0
    y: goalPose ? Global.m2py(goalPose.y) : 0

    // As big as the marker and 10 px beyond it on each side.
    Image {
        objectName: "poseSelection"
        visible: goalposeItem.selected && goalposeItem.goalPose !== null
        x: -50
        y: -50
        width: 100
        height: 100
        source: "/poseselector"
        fillMode: Image.PreserveAspectFit
        opacity: 0.5
    }

    Loader {
        active: goalposeItem.poseManipulationEnabled && goalposeItem.goalPose !== null
        parent: goalposeItem.manipulatorLayer ? goalposeItem.manipulatorLayer : goalposeItem
        x: (parent === goalposeItem ? 0 : goalposeItem.x) - 100
        y: (parent === goalposeItem ? 0 : goalposeItem.y) - 100
        sourceComponent: PoseManipulator {
            pose: goalposeItem.goalPose ? goalposeItem.goalPose.pose : null
        }
    }
}
