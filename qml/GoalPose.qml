// A goal pose on the map: an animated pose marker turned to its heading, a parking or charging
// symbol by its type and its id. The item sits on the pose's position; its drawings are shifted
// by (tx, ty) so that they are centred there. It binds to its goal pose through the pose's
// qmlObj and goes when the pose goes.
//
// A site has thousands of goal poses, so an item holds only what it shows: the symbol of its
// type, the selection marker and the manipulator are made when shown, and the animated
// pictures show the frames the map view shares among all items (SpriteFrames.qml). The type
// symbol lies in a layer of its own above all markers, and the id and the manipulator in one
// above that (the map view's, or else the item's own layer): pictures of the one shared texture
// then join one batch across all goal poses, where an id or a symbol between two markers would
// split them.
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
    readonly property var _goalPoseFrames: mainWindow.mapItem ? mainWindow.mapItem.goalPoseFrames : null
    readonly property var _chargingFrames: mainWindow.mapItem ? mainWindow.mapItem.chargingFrames : null
    readonly property bool _selected: mainWindow.currentGoalPoseItem === goalposeItem
    readonly property Item _symbolLayer: parent && parent.symbolLayer ? parent.symbolLayer : parent
    readonly property Item _labelLayer: parent && parent.labelLayer ? parent.labelLayer : parent
    // Without the map view's layers the parts lie in the item's own layer, above the items (a
    // part of z other than 0 in a layer makes it sort its children again on every addition).
    readonly property bool _ownLayers: parent !== null && _labelLayer === parent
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

    Loader {
        id: poseSelection
        objectName: "poseSelection"
        width: 100
        height: 100
        anchors.centerIn: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        active: goalposeItem._selected
        visible: goalposeItem._selected
        sourceComponent: Image {
            source: "/poseselector"
            fillMode: Image.PreserveAspectFit
            opacity: 0.5
        }
    }

    Loader {
        id: poseManipulator
        objectName: "poseManipulator"
        parent: goalposeItem._labelLayer
        z: goalposeItem._ownLayers ? 3 : 0
        x: goalposeItem.x - width / 2
        y: goalposeItem.y - height / 2
        width: 200
        height: 200
        active: goalposeItem.poseManipulationEnabled
        visible: goalposeItem.poseManipulationEnabled
        sourceComponent: PoseManipulator {
            pose: goalposeItem.goalPose ? goalposeItem.goalPose.pose : null
        }
    }

    Image {
        id: goalPoseImage
        objectName: "goalPoseImage"
        width: 80
        height: 80
        anchors.centerIn: parent
        transform: Translate { x: goalposeItem.tx; y: goalposeItem.ty }
        rotation: goalposeItem.rot
        source: goalposeItem._goalPoseFrames ? "/goalpose" : ""
        sourceClipRect: goalposeItem._goalPoseFrames ? goalposeItem._goalPoseFrames.frame : Qt.rect(0, 0, 0, 0)
    }

    Loader {
        id: parkingSymbol
        objectName: "parkingSymbol"
        parent: goalposeItem._symbolLayer
        z: goalposeItem._ownLayers ? 1 : 0
        x: goalposeItem.x
        y: goalposeItem.y - height
        transformOrigin: Item.BottomLeft
        rotation: goalposeItem._upright
        opacity: 0.8
        active: goalposeItem._type === GoalPose.GoalPoseType_Parking
        visible: active
        sourceComponent: Image {
            sourceSize.height: 80
            source: "/parking"
        }
    }

    Loader {
        id: chargingImage
        objectName: "chargingImage"
        parent: goalposeItem._symbolLayer
        z: goalposeItem._ownLayers ? 1 : 0
        x: goalposeItem.x
        y: goalposeItem.y - height
        width: 48
        height: 80
        transformOrigin: Item.BottomLeft
        rotation: goalposeItem._upright
        opacity: 0.8
        active: goalposeItem._type === GoalPose.GoalPoseType_Charging && goalposeItem._chargingFrames !== null
        visible: active
        sourceComponent: Image {
            source: "/charging"
            sourceClipRect: goalposeItem._chargingFrames.frame
        }
    }

    Text {
        id: goalPoseText
        objectName: "goalPoseText"
        parent: goalposeItem._labelLayer
        z: goalposeItem._ownLayers ? 2 : 0
        x: goalposeItem.x - width / 2
        y: goalposeItem.y - height / 2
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
