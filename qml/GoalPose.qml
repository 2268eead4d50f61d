// A goal pose on the map: an animated pose marker turned to its heading, a parking or charging
// symbol by its type and its id. The item sits on the pose's position; its drawings are shifted
// by (tx, ty) so that they are centred there. It binds to its goal pose through the pose's
// qmlObj and goes when the pose goes.
import QtQuick 2.15
import ambrix.appsettings 1.0
import ambrix.goalpose 1.0
import "Constants.js" as Global

Item {
    id: goalposeItem
    objectName: "goalposeItem"

    property real tx: -width / 2
    property real ty: -height / 2
    property real rot: 0
    property var goalPose: null
    property bool poseManipulationEnabled: false
    property var stationItem: null

    // Upright texts and symbols turn against the map view.
    readonly property real _upright: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
    readonly property int _type: goalPose ? goalPose.type : GoalPose.GoalPoseType_Normal
    readonly property bool _clickable: (mainWindow.userInteractionMode === Global.editPathNetworkMode
                                        && (mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode
                                            || mainWindow.userInteractionSubMode === Global.editPathNetworkSelectStationGoalPoseMode))
                                       || mainWindow.userInteractionMode === Global.goalPoseSelectionUserInteractionMode

    width: Global.m2px(0.8)
    height: width

    function updatePosition() {
        if (!goalPose)
            return
        var pose = goalPose.pose
        rot = Global.rot2scene(pose.phi)
        x = Global.m2px(pose.x)
        y = Global.m2py(pose.y)
        console.debug("goal pose " + goalPose.id + " stationItem " + stationItem)
        if (stationItem)
            stationItem.updatePosition()
    }

    function _bind() {
        if (!goalPose) {
            goalposeItem.destroy()
            return
        }
        goalPose.qmlObj = goalposeItem
        updatePosition()
    }

    // The pose can be moved by hand only in the editor, whose accept sends it to the fleet
    // master; elsewhere the map shows only what the fleet master has.
    function _updateManipulation() {
        poseManipulationEnabled = mainWindow.currentGoalPoseItem === goalposeItem
                && mainWindow.userInteractionMode === Global.editPathNetworkMode
    }

    property bool _completed: false
    onGoalPoseChanged: if (_completed) _bind()
    Component.onCompleted: {
        _completed = true
        if (goalPose)
            _bind()
    }

    Connections {
        target: goalposeItem.goalPose
        function onPoseChanged() { goalposeItem.updatePosition() }
        function onRemoved() {
            goalposeItem.goalPose.qmlObj = null
            goalposeItem.goalPose = null
        }
    }

    Connections {
        target: mainWindow
        function onCurrentGoalPoseItemChanged() { goalposeItem._updateManipulation() }
    }

    Image {
        id: poseSelection
        objectName: "poseSelection"
        width: 100
        height: 100
        anchors.centerIn: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        source: "/poseselector"
        fillMode: Image.PreserveAspectFit
        opacity: 0.5
        visible: mainWindow.currentGoalPoseItem === goalposeItem
    }

    PoseManipulator {
        id: poseManipulator
        objectName: "poseManipulator"
        z: 10000
        width: 200
        height: 200
        anchors.centerIn: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        visible: goalposeItem.poseManipulationEnabled
        pose: goalposeItem.goalPose ? goalposeItem.goalPose.pose : null
    }

    AnimatedSprite {
        id: goalPoseImage
        objectName: "goalPoseImage"
        width: 80
        height: 80
        anchors.centerIn: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        rotation: goalposeItem.rot
        source: "/goalpose"
        frameCount: 3
        frameDuration: 1000
        loops: AnimatedSprite.Infinite
        running: AppSettings.animationsEnabled
    }

    Image {
        id: parkingSymbol
        objectName: "parkingSymbol"
        x: 0
        y: -height
        sourceSize.height: 80
        transformOrigin: Item.BottomLeft
        rotation: goalposeItem._upright
        source: "/parking"
        opacity: 0.8
        visible: goalposeItem._type === GoalPose.GoalPoseType_Parking
    }

    AnimatedSprite {
        id: chargingImage
        objectName: "chargingImage"
        x: 0
        y: -height
        width: 48
        height: 80
        transformOrigin: Item.BottomLeft
        rotation: goalposeItem._upright
        source: "/charging"
        opacity: 0.8
        frameCount: 6
        frameDuration: 1000
        loops: AnimatedSprite.Infinite
        interpolate: false
        running: AppSettings.animationsEnabled
        visible: goalposeItem._type === GoalPose.GoalPoseType_Charging
    }

    Text {
        id: goalPoseText
        objectName: "goalPoseText"
        z: 20
        anchors.centerIn: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        rotation: goalposeItem._upright
        textFormat: Text.PlainText
        text: goalposeItem.goalPose && goalposeItem.goalPose.id > 0 ? goalposeItem.goalPose.id : ""
    }

    MouseArea {
        objectName: "goalPoseMouseArea"
        anchors.fill: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        enabled: goalposeItem._clickable
        onClicked: {
            if (!goalposeItem.goalPose)
                return
            console.debug("clicked goalPose " + goalposeItem.goalPose.id)
            if (mainWindow.userInteractionMode === Global.editPathNetworkMode) {
                if (mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode) {
                    mainWindow.currentGoalPoseItem = goalposeItem
                } else if (mainWindow.userInteractionSubMode === Global.editPathNetworkSelectStationGoalPoseMode) {
                    console.debug("set mainWindow.currentStationGoalPose to " + goalposeItem)
                    mainWindow.currentStationGoalPose = goalposeItem
                }
            } else if (mainWindow.userInteractionMode === Global.goalPoseSelectionUserInteractionMode) {
                mainWindow.currentGoalPoseItem = goalposeItem
            }
        }
    }
}
