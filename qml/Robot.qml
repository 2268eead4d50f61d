// One robot on the map: a coloured disc with a top view and the id, state icons around it, and
// the overlays the operator switches on (signal lamp, laser scan, camera, navigation plan with
// its carrot point, cost map, tracked persons). Its pose manipulator places the robot's
// initial pose. The item lies at the robot's position; its children are centred on it.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.myambrix4 1.0
import ambrix.pose 1.0
import ambrix.robotdata 1.0
import "controls" as Controls
import "Constants.js" as Global

Rectangle {
    id: robot
    objectName: "robot"

    property real tx: -width / 2
    property real ty: -height / 2
    property real rot: 0
    property var robotData: null
    property var laserScanVis: null
    property var image0Vis: null
    property bool showLamp: false
    property var navigationPlanVis: null
    property bool showNavigationPlan: false
    property bool poseManipulationEnabled: false

    readonly property bool _current: mainWindow.currentRobotItem === robot
    readonly property int _mode: mainWindow.userInteractionMode
    readonly property int _state: robotData ? robotData.smartRobotState : 0
    property bool _completed: false

    width: Global.m2px(0.45)
    height: width
    color: "transparent"
    opacity: 0

    OpacityAnimator on opacity {
        from: 0
        to: 1
        duration: 100
    }

    function id() { return robotData ? robotData.id : -1 }
    // Whether the robot's connection took the command.
    function stop() { return robotData ? robotData.stop() : false }
    function setVelocity(vx, vy, omega) { return robotData ? robotData.setVelocity(vx, vy, omega) : false }
    // A placed pose that could not be sent is nobody's: the robot goes back to its reported
    // pose at once, as when the placing is rejected.
    function poseManipulationAccepted() {
        if (robotData && MyAmbrix4.setRobotPose(robotData.id, initialPose.x, initialPose.y, initialPose.phi))
            poseManipulationEnabled = false
        else
            poseManipulationRejected()
    }
    function poseManipulationRejected() {
        updatePosition()
        poseManipulationEnabled = false
    }
    function setShowImage0(show) { if (robotData) robotData.showImage0 = show }
    function showImage0() { return robotData ? robotData.showImage0 : false }
    function setScanEnabled(show) { if (robotData) robotData.scanEnabled = show }
    function scanEnabled() { return robotData ? robotData.scanEnabled : false }
    function setCostMapEnabled(enable) { if (robotData) robotData.costMapEnabled = enable }
    function isCostMapEnabled() { return robotData ? robotData.costMapEnabled : false }
    function kioskMode() { return robotData ? robotData.kioskMode : 0 }

    function updatePosition() {
        if (!robotData)
            return
        var pose = robotData.pose
        rot = Global.rot2scene(pose.phi)
        x = Global.m2px(pose.x)
        y = Global.m2py(pose.y)
        if (robotData.kioskMode !== 0 && mainWindow.currentRobotItem && mainWindow.rotateMapItem)
            mainWindow.rotateMapItem()
        if (robotData.centerViewOnRobot)
            map.centerOnItem(robot)
    }

    function showTimeliness(timeliness) {
        robotDelay.source = ""
        if (timeliness === RobotData.SmartRobotTimeliness_Intime) {
            robotDelay.source = "/watch_intime"
            robotDelay.visible = true
        } else if (timeliness === RobotData.SmartRobotTimeliness_Delayed) {
            robotDelay.source = "/watch_delayed"
            robotDelay.visible = true
        } else {
            robotDelay.visible = false
        }
    }

    function bindRobot() {
        console.debug("onRobotDataChanged " + robotData + " id:" + (robotData ? robotData.id : "na"))
        if (!robotData) {
            robot.destroy()
            return
        }
        robotData.hasUIElement = true
        robotText.text = robotData.id
        // The table sets the robot's timeliness before its item exists: a robot late from
        // the start, and staying so, would never signal a change.
        showTimeliness(robotData.smartRobotTimeliness)
        updatePosition()
        switchScan(robotData.scanEnabled)
        switchCamera(robotData.showImage0)
    }

    // An overlay made from its document, or null with the reason in the log.
    function createOverlay(document, parentItem, properties) {
        var component = Qt.createComponent(document)
        if (component.status !== Component.Ready) {
            console.warn("Error:" + component.errorString())
            return null
        }
        return component.createObject(parentItem, properties)
    }

    function switchScan(enabled) {
        if (enabled && !laserScanVis) {
            laserScanVis = createOverlay("LaserScanVisualization.qml", robot,
                                         {"robotData": robotData, "z": 30, "rotation": rot})
        } else if (!enabled && laserScanVis) {
            laserScanVis.destroy()
            laserScanVis = null
        }
    }

    function switchCamera(show) {
        if (show && !image0Vis) {
            image0Vis = createOverlay("CameraVis.qml", robot, {"robotData": robotData})
        } else if (!show && image0Vis) {
            image0Vis.destroy()
            image0Vis = null
        }
    }

    onRobotDataChanged: if (_completed) bindRobot()
    Component.onCompleted: {
        _completed = true
        bindRobot()
    }

    onRotChanged: if (laserScanVis) laserScanVis.rotation = rot

    onShowNavigationPlanChanged: {
        if (showNavigationPlan && !navigationPlanVis) {
            navigationPlanVis = createOverlay("NavigationPlanVis.qml", content, {"robotData": robotData, "z": 31})
        } else if (!showNavigationPlan) {
            if (navigationPlanVis) {
                navigationPlanVis.destroy()
                navigationPlanVis = null
            }
            carrotPointItem.visible = false
        }
    }

    // The manipulated pose starts at the robot's pose; it is taken when manipulation starts,
    // not with every pose the robot sends.
    onPoseManipulationEnabledChanged: {
        if (poseManipulationEnabled) {
            if (robotData)
                initialPose.setPose(robotData.pose.x, robotData.pose.y, robotData.pose.phi)
        } else {
            delayedUpdatePositionTimer.restart()
        }
    }

    Component.onDestruction: {
        if (laserScanVis)
            laserScanVis.destroy()
        if (image0Vis)
            image0Vis.destroy()
        if (navigationPlanVis)
            navigationPlanVis.destroy()
    }

    Timer {
        id: delayedUpdatePositionTimer
        interval: 1000
        repeat: false
        onTriggered: robot.updatePosition()
    }

    Connections {
        target: robot.robotData
        function onRemoved() {
            robot.robotData.hasUIElement = false
            robot.robotData = null
        }
        function onPoseChanged() {
            if (!robot.poseManipulationEnabled)
                robot.updatePosition()
        }
        function onCenterViewOnRobotChanged() {
            if (robot.robotData.centerViewOnRobot)
                map.centerOnItem(robot)
        }
        function onSmartRobotTimelinessChanged(timeliness) { robot.showTimeliness(timeliness) }
        function onScanEnabledChanged(enabled) { robot.switchScan(enabled) }
        function onShowImage0Changed(show) { robot.switchCamera(show) }
        // The carrot point shows with the plan: while the plan is hidden, the robot's carrot
        // points (several a second) are not placed; the first one after the plan is switched
        // on places and shows it.
        function onCarrotPointChanged() {
            if (!robot.showNavigationPlan)
                return
            var p = robot.robotData.carrotPoint
            carrotPointItem.x = Global.m2px(p.x) - carrotPointItem.width / 2
            carrotPointItem.y = Global.m2py(p.y) - carrotPointItem.height / 2
            carrotPointItem.visible = robot.showNavigationPlan
        }
        function onCostMapChanged(offsetx, offsety, resolution) {
            costMapImage.nextOffsetx = offsetx
            costMapImage.nextOffsety = offsety
            costMapImage.nextResolution = resolution
            costMapImage.stale = true
            if (costMapImage.visible)
                costMapImage.showLatest()
        }
    }

    // Places the manipulated pose while the operator drags it.
    Connections {
        target: initialPose
        enabled: robot.poseManipulationEnabled
        function onPoseChanged() {
            robot.x = Global.m2px(initialPose.x)
            robot.y = Global.m2py(initialPose.y)
            robot.rot = Global.rot2scene(initialPose.phi)
        }
    }

    Pose {
        id: initialPose
    }

    Rectangle {
        id: robotSpotlight
        objectName: "robotSpotlight"
        z: 0
        x: -width / 2
        y: -height / 2
        width: 100
        height: 100
        radius: 50
        color: "yellow"
        opacity: 0.5
        visible: robot.robotData ? robot.robotData.centerViewOnRobot : false
    }

    // The disc in the robot's colour is a picture, as are the top view on it and the shadow
    // under it: pictures of the one shared texture join a single batch across all robots,
    // where a coloured rectangle between them would split each robot's pictures from the
    // next robot's.
    Rectangle {
        id: robotImage
        objectName: "robotImage"
        z: 10
        x: robot.tx
        y: robot.ty
        width: robot.width
        height: robot.height
        radius: width / 2
        rotation: robot.rot
        color: "transparent"

        Image {
            objectName: "robotDisc"
            anchors.fill: parent
            source: "/robotdisc_" + Global.robotColorOf(robot.id())
        }

        Image {
            anchors.fill: parent
            source: "/veldotop"
            // Loaded at twice the disc's size: small enough for the shared texture.
            sourceSize: Qt.size(90, 90)
            fillMode: Image.PreserveAspectFit
        }
    }

    // The disc's soft shadow, or the current robot's orange glow: pictures drawn beforehand
    // with the blur of the disc (an effect rendered per robot would give each robot a texture
    // of its own, and nothing of one robot could join another's batch).
    Image {
        objectName: "robotShadow"
        z: 0
        readonly property int blur: robot._current ? 12 : 8
        readonly property int offset: robot._current ? 0 : 3
        x: robot.tx - blur + offset
        y: robot.ty - blur + offset
        width: robot.width + 2 * blur
        height: width
        source: robot._current ? "/robotglow" : "/robotshadow"
    }

    // The id and its light backing lie in the map's content item, over every robot, in two
    // layers of their own (all backings, then all ids): an id over its backing inside each
    // robot would put a text between one robot's pictures and the next robot's, and the
    // renderer could then join neither across robots. They follow the robot's position.
    // The backing is light because the top view under it is dark on every robot colour, and
    // black text straight on it could not be read; it is a picture (white, 85 % opaque,
    // corners of radius 3) stretched between its corners.
    BorderImage {
        objectName: "robotTextBacking"
        parent: content
        z: robot.z + 1
        x: robot.x - width / 2
        y: robot.y - height / 2
        width: robotText.width + 6
        height: robotText.height
        rotation: -map.rotation
        source: "/robotidbacking"
        border { left: 4; top: 4; right: 4; bottom: 4 }
        visible: robot.visible && robotText.text !== ""
        // Faded in with the robot.
        OpacityAnimator on opacity {
            from: 0
            to: 1
            duration: 100
        }
    }

    Text {
        id: robotText
        objectName: "robotText"
        parent: content
        z: robot.z + 2
        x: robot.x - width / 2
        y: robot.y - height / 2
        rotation: -map.rotation
        font.bold: true
        textFormat: Text.PlainText
        visible: robot.visible
        OpacityAnimator on opacity {
            from: 0
            to: 1
            duration: 100
        }
    }

    // The lamp and the manipulator are made while shown: a large fleet would otherwise hold
    // thousands of hidden items.
    Loader {
        id: robotLamp
        objectName: "robotLamp"
        z: 21
        x: -40
        y: -70
        active: robot.showLamp
        visible: robot.showLamp
        transform: Rotation { origin.x: 40; origin.y: 70; angle: -map.rotation }
        sourceComponent: RobotLamp {
            robotData: robot.robotData
        }
    }

    Loader {
        id: poseManipulator
        objectName: "poseManipulator"
        z: 30
        x: -100
        y: -100
        active: robot.poseManipulationEnabled
        visible: robot.poseManipulationEnabled
        sourceComponent: PoseManipulator {
            pose: initialPose
        }
    }

    Image {
        id: endTaskButton
        objectName: "endTaskButton"
        z: 0
        x: -60
        y: 0
        width: 50
        height: 50
        source: "/reject"
        sourceSize: Qt.size(100, 100)
        visible: robot.robotData !== null && (robot._state & RobotData.SmartRobotState_Idle) === 0
                 && MyAmbrix4.localizationMode === MyAmbrix4.LocalizationMode_Amcl
        transform: Rotation { origin.x: 60; origin.y: 0; angle: -map.rotation }

        MouseArea {
            anchors.fill: parent
            onClicked: MyAmbrix4.endTask(robot.id())
        }
    }

    Image {
        id: robotJobError
        objectName: "robotJobError"
        z: 0
        x: -10
        y: -75
        width: 50
        height: 50
        source: "/warning"
        sourceSize: Qt.size(100, 100)
        visible: (robot._state & RobotData.SmartRobotState_Error) !== 0
        transform: Rotation { origin.x: 10; origin.y: 75; angle: -map.rotation }

        property bool hovered: false

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: robotJobError.hovered = true
            onExited: robotJobError.hovered = false
            onClicked: {
                // A mode bound to a robot keeps its robot until it ends: the popover has its own.
                if (!mainWindow.isRobotBoundMode(robot._mode))
                    mainWindow.currentRobotItem = robot
                mainWindow.popoverRobotItem = robot
                mainWindow.popoverMode = Global.popoverRobotJobErrorDialogVisible
            }
        }
        // The job error is the fleet's text: shown as plain text, and not at all when the
        // fleet sent none (an empty tooltip would be a bare box).
        readonly property string message: robot.robotData ? robot.robotData.jobErrorMessage : ""
        Loader {
            objectName: "jobErrorTip"
            active: robotJobError.hovered && robotJobError.message !== ""
            sourceComponent: Controls.PlainToolTip {
                parent: robotJobError
                visible: robotJobError.hovered
                delay: 1000
                timeout: Global.toolTipTimeout
                text: robotJobError.message
            }
        }
    }

    Image {
        id: robotDelay
        objectName: "robotDelay"
        z: 0
        x: 10
        y: -75
        width: 50
        height: 50
        // Cached, unlike a picture that changes under the same name: the three watch pictures
        // are fixed, and uncached each robot would hold copies of its own, each a texture
        // apart that no other robot's pictures could be drawn with.
        // The state pictures are loaded at twice their size on the map: small enough for
        // the shared texture.
        sourceSize: Qt.size(100, 100)
        source: "/watch_neutral"
        visible: false
        transform: Rotation { origin.x: -10; origin.y: 75; angle: -map.rotation }

        property bool hovered: false

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: robotDelay.hovered = true
            onExited: robotDelay.hovered = false
        }
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("Indicates robot timeliness.")
    }

    Image {
        id: robotSelection
        objectName: "robotSelection"
        z: 0
        x: -width / 2
        y: -height / 2
        width: 100
        height: 100
        source: "/poseselector"
        fillMode: Image.PreserveAspectFit
        opacity: 0.5
        visible: robot._mode === Global.selectRobotForMappingUserInteractionMode && robot._current
    }

    Rectangle {
        id: carrotPointItem
        objectName: "carrotPointItem"
        parent: content
        z: 300
        width: 20
        height: 20
        radius: 10
        color: "orange"
        opacity: 0.8
        visible: false

        Rectangle {
            width: 3
            height: 3
            color: "black"
        }
    }

    Image {
        id: costMapImage
        objectName: "costMapImage"
        parent: content
        z: content.costmapz
        smooth: false
        cache: false
        opacity: 0.6
        visible: robot.robotData !== null && robot.robotData.costMapEnabled
                 && robot._mode === Global.normalUserInteractionMode

        property real offsetx: 0
        property real offsety: 0
        property real resolution: 0
        property real scalex: Global.sceneScale * resolution
        property real scaley: Global.sceneScale * resolution
        // The latest cost map, loaded only while shown: every robot sends one a second.
        property real nextOffsetx: 0
        property real nextOffsety: 0
        property real nextResolution: 0
        property bool stale: false

        function showLatest() {
            stale = false
            offsetx = nextOffsetx
            offsety = nextOffsety
            resolution = nextResolution
            source = ""
            source = "image://MapProvider/costMap" + robot.robotData.id
        }
        onVisibleChanged: if (visible && stale) showLatest()

        // Placed as the site maps are: the bottom-left pixel at (offsetx, offsety), rows
        // running downwards in the scene.
        x: Global.m2px(offsetx)
        y: Global.m2py(implicitHeight * resolution + offsety)
        transform: Scale { xScale: costMapImage.scalex; yScale: costMapImage.scaley }
    }

    PersonTrackerVis {
        id: personTracker
        objectName: "personTracker"
        parent: content
        z: content.personTrackerVisZ
        robotData: robot.robotData
    }

    MouseArea {
        objectName: "robotMouseArea"
        z: 100
        x: robot.tx
        y: robot.ty
        width: robot.width
        height: robot.height
        enabled: robot._mode === Global.normalUserInteractionMode
                 || robot._mode === Global.selectRobotForMappingUserInteractionMode
                 || (robot._mode === Global.kioskModeUserInteractionMode && robot._current)
        onClicked: {
            console.debug("clicked robot " + robot.id() + " mainWindow.userInteractionMode:" + robot._mode)
            if (robot._mode === Global.normalUserInteractionMode) {
                console.debug("Show robot toolbar")
                mainWindow.currentRobotItem = robot
                mainWindow.robotToolbarVisible = true
            } else if (robot._mode === Global.selectRobotForMappingUserInteractionMode) {
                mainWindow.currentRobotItem = robot
            } else if (robot._mode === Global.kioskModeUserInteractionMode) {
                mainWindow.popoverMode = Global.popoverRobotDialogVisible
            }
        }
    }
}
