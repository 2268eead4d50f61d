// The main window: the scene's window-wide state, which every other document reads and sets
// through `mainWindow`, and the stack of the map, the list panel, the toolbars, the popovers
// and the two big buttons that end a mode.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ambrix.appsettings 1.0
import ambrix.goalposecontainer 1.0
import ambrix.help 1.0
import ambrix.myambrix4 1.0
import ambrix.navareacontainer 1.0
import ambrix.navmappainter 1.0
import ambrix.noticeboard 1.0
import ambrix.pathnetwork 1.0
import ambrix.robotcontainer 1.0
import ambrix.robotdata 1.0
import ambrix.siteedit 1.0
import ambrix.stationscontainer 1.0
import ambrix.unaskedends 1.0
import "Constants.js" as Global

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    title: qsTr("Ambrix")
    width: 600
    height: 800
    visible: true
    color: "blue"

    property int userInteractionMode: Global.normalUserInteractionMode
    property int userInteractionSubMode: Global.editNavMapPointerMode
    property string cancelButtonTooltip: "na"
    property string acceptButtonTooltip: "na"
    property var currentRobotItem: null
    // The robot item whose popover is open (the job-error popover): its own, so that opening
    // it leaves the robot of a mode bound to a robot as it is.
    property var popoverRobotItem: null
    property var currentGoalPoseItem: null
    property var currentPathNode: null
    property var currentStationItem: null
    property var currentStationGoalPose: null
    property var currentNavAreaPoint: null
    property string newMapName: "Unkown"
    property int popoverMode: Global.popoverInvisible
    property rect popoverCallerRect: Qt.rect(500, 500, 500, 500)
    property bool showPathCorridor: false
    property bool saveShowPathCorridor: false
    property bool pathNodeIdNumberVisible: false
    property bool pathStatusNodeIdNumberVisible: false
    property int visibleListView: Global.visibleListViewNone
    property var mapItem: null
    property bool helpOverlayVisible: false
    property bool robotToolbarVisible: false

    function robotFromId(robotId) {
        return mapItem ? mapItem.robotFromId(robotId) : null
    }
    function centerOnRobot(robot) {
        if (mapItem)
            mapItem.centerOnItem(robot)
    }
    function centerOnGoalPose(goalPose) {
        if (mapItem)
            mapItem.centerOnItem(goalPose)
    }
    function centerOnStation(station) {
        if (mapItem)
            mapItem.centerOnItem(station)
    }

    // Kiosk view: with the front view the map turns so that the robot drives upwards, and the
    // view follows the robot.
    function rotateMapItem() {
        if (!currentRobotItem)
            return
        console.debug("rotatemap")
        if (currentRobotItem.robotData && currentRobotItem.robotData.kioskMode === RobotData.KioskModeType_Front
                && mapItem)
            mapItem.rotation = 90 - currentRobotItem.rot // the item stays upright; `rot` is its heading
        centerOnRobot(currentRobotItem)
    }

    // The modes bound to a robot: it is fixed as the mode begins (the current robot item) and
    // stays until the mode ends.
    function isRobotBoundMode(mode) {
        return mode === Global.driveRobotUserInteractionMode || mode === Global.goalPoseSelectionUserInteractionMode
                || mode === Global.setInitalPoseUserInteractionMode || mode === Global.mappingUserInteractionMode
    }

    // The current robot left the fleet's robot table (its item goes next). A mode bound to it
    // ends and says so; the map recording goes on (the fleet master ends it), without a robot
    // to drive.
    function robotLeaving(robotId) {
        if (!currentRobotItem || !Global.alive(currentRobotItem) || currentRobotItem.id() !== robotId)
            return
        switch (userInteractionMode) {
        case Global.driveRobotUserInteractionMode:
            showPlainNotice(qsTr("Robot %1 left the fleet: driving it by hand has ended.").arg(robotId))
            break
        case Global.goalPoseSelectionUserInteractionMode:
            showPlainNotice(qsTr("Robot %1 left the fleet: it was not sent to a goal pose.").arg(robotId))
            break
        case Global.setInitalPoseUserInteractionMode:
            showPlainNotice(qsTr("Robot %1 left the fleet: its initial pose was not sent.").arg(robotId))
            break
        case Global.mappingUserInteractionMode:
            showPlainNotice(qsTr("Robot %1, which records the new map, left the fleet: it can no longer be driven from here.")
                            .arg(robotId))
            driveRobotVis.stop()
            setCenterViewOnRobot(currentRobotItem, false)
            currentRobotItem = null
            return
        }
        if (isRobotBoundMode(userInteractionMode))
            leaveModeUnasked(Global.normalUserInteractionMode)
        currentRobotItem = null
    }

    Connections {
        target: RobotContainer
        function onRobotLeaving(id) { mainWindow.robotLeaving(id) }
    }

    function setCenterViewOnRobot(robotItem, follow) {
        if (robotItem && robotItem.robotData)
            robotItem.robotData.centerViewOnRobot = follow
    }

    // The one place that decides what each interaction mode shows.
    onUserInteractionModeChanged: {
        console.debug("onUserInteractionModeChanged " + userInteractionMode)
        mainToolbar.visible = false
        cancelButton.visible = false
        acceptButton.visible = false
        driveRobotVis.visible = false
        topInfoBox.visible = false
        editNavMapToolbar.visible = false
        userInteractionSubMode = 0
        popoverMode = Global.popoverInvisible
        cancelButtonTooltip = "na"
        acceptButtonTooltip = "na"
        if (currentGoalPoseItem) {
            currentGoalPoseItem.poseManipulationEnabled = false
            currentGoalPoseItem = null
        }
        if (currentStationItem) {
            currentStationItem.poseManipulationEnabled = false
            currentStationItem = null
        }
        if (mapItem)
            mapItem.rotation = AppSettings.rotateMap ? AppSettings.mapRotationDeg : 0
        currentNavAreaPoint = null
        // An editor lives as long as its mode: the operator leaving the mode by any way but
        // Accept cancels its edit. Left unasked (UnaskedEnds), or by the master's documents, the
        // editors have ended already, and said why.
        if (userInteractionMode !== Global.editPathNetworkMode && SiteEdit.open)
            SiteEdit.cancel()
        if (userInteractionMode !== Global.editNavMapMode && NavMapPainter.open)
            NavMapPainter.rejectChanges()

        switch (userInteractionMode) {
        case Global.normalUserInteractionMode:
            mainToolbar.visible = true
            break
        case Global.goalPoseSelectionUserInteractionMode:
            acceptButton.visible = true
            acceptButtonTooltip = qsTr("Drive robot to selected pose.")
            break
        case Global.mappingUserInteractionMode:
            cancelButton.visible = true
            acceptButton.visible = true
            driveRobotVis.visible = true
            topInfoBox.infoText = "Creating new map<br>" + Global.escapeHtml(newMapName)
            topInfoBox.visible = true
            cancelButtonTooltip = qsTr("Stop mapping and discard the newly created map.")
            acceptButtonTooltip = qsTr("Stop mapping, save the newly created map and use the new map as default map.")
            currentRobotItem = robotFromId(MyAmbrix4.slamRobotId)
            console.debug("MyAmbrix4.slamRobotId = " + MyAmbrix4.slamRobotId)
            console.debug("mainWindow.currentRobotItem = " + currentRobotItem)
            setCenterViewOnRobot(currentRobotItem, true)
            break
        case Global.driveRobotUserInteractionMode:
            driveRobotVis.visible = true
            break
        case Global.editNavMapMode:
            cancelButton.visible = true
            acceptButton.visible = true
            editNavMapToolbar.visible = true
            cancelButtonTooltip = qsTr("Discard changes.")
            acceptButtonTooltip = qsTr("Save changes.")
            robotToolbarVisible = false
            break
        case Global.editPathNetworkMode:
            cancelButton.visible = true
            acceptButton.visible = true
            cancelButtonTooltip = qsTr("Discard changes.")
            acceptButtonTooltip = qsTr("Save changes.")
            saveShowPathCorridor = showPathCorridor
            showPathCorridor = true
            robotToolbarVisible = false
            SiteEdit.begin()
            break
        case Global.selectRobotForMappingUserInteractionMode:
            topInfoBox.infoText = "Select robot for mapping."
            topInfoBox.visible = true
            cancelButton.visible = true
            acceptButton.visible = true
            cancelButtonTooltip = qsTr("Cancel creating new map.")
            acceptButtonTooltip = qsTr("Use selected robot for mapping.")
            break
        case Global.setInitalPoseUserInteractionMode:
            topInfoBox.infoText = "Move robot to its real world position"
            topInfoBox.visible = true
            acceptButton.visible = true
            acceptButtonTooltip = qsTr("Use the current pose as inital pose.")
            break
        case Global.kioskModeUserInteractionMode:
            rotateMapItem()
            break
        case Global.mapManagementUserInteractionMode:
            acceptButton.visible = true
            acceptButtonTooltip = qsTr("Exit.")
            break
        }
    }

    onUserInteractionSubModeChanged: {
        topInfoBox.visible = false
        if (userInteractionMode === Global.editPathNetworkMode
                && userInteractionSubMode === Global.editPathNetworkSelectStationGoalPoseMode) {
            const station = currentStationItem ? currentStationItem.station : null
            topInfoBox.infoText = "Select pose from which to approach station " + (station ? station.id : "")
            topInfoBox.visible = true
            currentGoalPoseItem = null
        }
    }

    // One selected item at a time among goal poses, path nodes, stations and area corners.
    onCurrentGoalPoseItemChanged: if (currentGoalPoseItem) clearSelectionExcept(currentGoalPoseItem)
    onCurrentPathNodeChanged: if (currentPathNode) clearSelectionExcept(currentPathNode)
    onCurrentStationItemChanged: if (currentStationItem) clearSelectionExcept(currentStationItem)
    onCurrentNavAreaPointChanged: if (currentNavAreaPoint) clearSelectionExcept(currentNavAreaPoint)

    function clearSelectionExcept(selected) {
        if (currentGoalPoseItem !== selected)
            currentGoalPoseItem = null
        if (currentPathNode !== selected)
            currentPathNode = null
        if (currentStationItem !== selected)
            currentStationItem = null
        if (currentNavAreaPoint !== selected)
            currentNavAreaPoint = null
    }

    function cancelClicked() {
        switch (userInteractionMode) {
        case Global.mappingUserInteractionMode:
            // The mode ends, and the view stops following the robot, when the fleet reports the
            // new localisation mode: until then the robot still maps, and the master may refuse
            // (MyAmbrix4.mappingEndRefused). The robot stays chosen for the next Accept.
            MyAmbrix4.abortMapping()
            currentGoalPoseItem = null
            return
        case Global.editNavMapMode:
            // Leaving the mode cancels the editor (the mode handler).
            userInteractionMode = Global.normalUserInteractionMode
            break
        case Global.editPathNetworkMode:
            userInteractionMode = Global.normalUserInteractionMode
            showPathCorridor = saveShowPathCorridor
            break
        default:
            userInteractionMode = Global.normalUserInteractionMode
            break
        }
        currentRobotItem = null
        currentGoalPoseItem = null
    }

    // A mode that ends without its own buttons (UnaskedEnds: the fleet's localisation mode, a
    // lost connection; or the master's documents ending the site edit) leaves nothing behind
    // that only the mode explains, and asks nothing of the fleet master: a robot placed by hand
    // would stay at the placed pose with its button marked; a robot that built a map would go
    // on pulling the view along. The editors have ended by then, each saying why.
    function leaveModeUnasked(nextMode) {
        if (nextMode === userInteractionMode)
            return
        switch (userInteractionMode) {
        case Global.mappingUserInteractionMode:
            setCenterViewOnRobot(currentRobotItem, false)
            break
        case Global.setInitalPoseUserInteractionMode:
            if (currentRobotItem) {
                currentRobotItem.poseManipulationRejected()
                currentRobotItem.setScanEnabled(false)
            }
            break
        }
        userInteractionMode = nextMode
    }

    // The one box of notices (NoticeBoard): notices that come while it is open join it, so that
    // notices that come together (sends refused one after the other, documents that arrive
    // together) never stack boxes over the window. It shows what the board holds, closes when
    // the board is empty, and empties the board when the operator closes it.
    property var _noticeBox: null

    function _showNotices() {
        const text = NoticeBoard.text
        if (text === "") {
            if (!_noticeBox)
                return
            // Its deletion comes on a later turn: hidden now, and let go of, so that a notice
            // shown meanwhile opens a box of its own instead of joining one on its way out.
            const box = _noticeBox
            _noticeBox = null
            box.visible = false
            box.destroy()
            return
        }
        if (_noticeBox) {
            _noticeBox.text = text
            return
        }
        var component = Qt.createComponent("MessageBox.qml")
        if (component.status !== Component.Ready) {
            console.warn("MessageBox: " + component.errorString())
            return
        }
        // Above every page over the window too (a robot's log manager lies at 1000), whose
        // requests the notices may be about.
        const box = component.createObject(mainWindow.contentItem, {
            "text": text,
            "acceptedCallback": function() {},
            "z": 2000
        })
        box.finished.connect(function() {
            if (mainWindow._noticeBox !== box)
                return
            mainWindow._noticeBox = null
            NoticeBoard.dismiss()
        })
        _noticeBox = box
    }

    Connections {
        target: NoticeBoard
        function onTextChanged() { mainWindow._showNotices() }
    }

    // Tells the operator what became of a send or a document; the box only needs closing.
    // `text` is markup of the console's own: a peer's text goes in escaped (Global.escapeHtml).
    function showNotice(text) {
        NoticeBoard.showMarkup(text)
    }
    // A notice of the model's, plain text whose lines are kept.
    function showPlainNotice(text) {
        NoticeBoard.showPlain(text)
    }

    function acceptClicked() {
        switch (userInteractionMode) {
        case Global.normalUserInteractionMode:
            break
        case Global.goalPoseSelectionUserInteractionMode:
            if (currentGoalPoseItem && currentGoalPoseItem.goalPose) {
                if (currentRobotItem && Global.alive(currentRobotItem) && currentRobotItem.robotData)
                    MyAmbrix4.gotoPosition(currentRobotItem.id(), currentGoalPoseItem.goalPose.id)
                else
                    showPlainNotice(qsTr("The robot left the fleet: it was not sent to a goal pose."))
                userInteractionMode = Global.normalUserInteractionMode
            }
            break
        case Global.mappingUserInteractionMode:
            // As for Cancel: the mode, and the following, end with the fleet's new localisation
            // mode; a stop the master refuses leaves both.
            if (currentRobotItem)
                MyAmbrix4.stopMapping(currentRobotItem.id())
            break
        case Global.editNavMapMode: {
            // The model decides what goes, and tells the operator; an Accept that keeps the edit
            // open (held, or the master not taking the map) keeps the mode.
            const outcome = NavMapPainter.acceptChanges()
            if (outcome.open)
                return
            if (outcome.leavesMode)
                userInteractionMode = Global.normalUserInteractionMode
            break
        }
        case Global.editPathNetworkMode: {
            // The model decides what goes, and tells the operator; an edit it ends without
            // sending is discarded there.
            const outcome = SiteEdit.accept()
            if (outcome.open)
                return
            if (outcome.leavesMode)
                userInteractionMode = Global.normalUserInteractionMode
            showPathCorridor = saveShowPathCorridor
            break
        }
        case Global.selectRobotForMappingUserInteractionMode:
            // The mode changes when the fleet reports the mapping localisation mode; a start
            // that was not sent starts nothing, and the mode ends as its cancel does.
            if (currentRobotItem) {
                if (!MyAmbrix4.startMapping(currentRobotItem.id(), newMapName)) {
                    cancelClicked()
                    return
                }
                centerOnRobot(currentRobotItem)
            }
            break
        case Global.setInitalPoseUserInteractionMode:
            if (currentRobotItem) {
                currentRobotItem.poseManipulationAccepted()
                currentRobotItem.setScanEnabled(false)
                userInteractionMode = Global.normalUserInteractionMode
            }
            break
        default:
            userInteractionMode = Global.normalUserInteractionMode
            currentRobotItem = null
            break
        }
        currentGoalPoseItem = null
    }

    Connections {
        target: MyAmbrix4
        // Whatever the operator asked of the fleet master while its connection was down:
        // nothing of it went.
        function onSendRefused() {
            showNotice(qsTr("Not connected to the fleet master: nothing was sent."))
        }
        // What was let through and then did not go, or may not have gone.
        function onSendFailed(notice) {
            showPlainNotice(notice)
        }
        function onMappingEndRefused(notice) {
            showPlainNotice(notice)
        }
    }

    Connections {
        target: UnaskedEnds
        function onModeEnds(mapping) {
            leaveModeUnasked(mapping ? Global.mappingUserInteractionMode : Global.normalUserInteractionMode)
        }
    }

    // The help pages that the desktop could not open.
    Connections {
        target: Help
        function onNotice(text) { showPlainNotice(text) }
    }

    // Another site of the master's ended the path-network editor's edit, which said so: the
    // editor's mode goes with it.
    Connections {
        target: SiteEdit
        function onEnded(text) {
            if (userInteractionMode !== Global.editPathNetworkMode)
                return
            leaveModeUnasked(Global.normalUserInteractionMode)
            showPathCorridor = saveShowPathCorridor
        }
    }

    // The same for another navigation map of the master's and the navigation-map editor.
    Connections {
        target: NavMapPainter
        function onEnded(text) {
            if (userInteractionMode === Global.editNavMapMode)
                leaveModeUnasked(Global.normalUserInteractionMode)
        }
    }

    Item {
        id: mainItem
        objectName: "mainItem"
        anchors.fill: parent
        z: 0

        property int backgroundz: 1
        property int mapz: backgroundz + 1
        property int robotListViewz: mapz + 1
        property int mapManagementz: mapz + 1
        property int mainToolbarz: robotListViewz + 1
        property int editNavMapToolbarz: mainToolbarz + 1
        property int editPathToolbarz: editNavMapToolbarz + 1
        property int robotToolbarz: editPathToolbarz + 1
        property int popoverAreaz: 200
        property int cancelButtonz: 100
        property int acceptButtonz: 100
        property int driveRobotVisz: 10
        property int topInfoBoxz: 10

        Rectangle {
            id: backgroundItem
            objectName: "backgroundItem"
            anchors.fill: parent
            z: mainItem.backgroundz
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#00A0E3" }
                GradientStop { position: 1.0; color: "#A2D9F7" }
            }
        }

        Map {
            id: rootItem
            objectName: "rootItem"
            anchors.fill: parent
            z: mainItem.mapz
        }

        Rectangle {
            id: robotListView
            objectName: "robotListView"
            z: mainItem.robotListViewz
            color: "black"
            width: 250
            height: mainWindow.height - mainToolbar.height
            anchors.top: parent.top
            anchors.right: parent.right
            visible: mainWindow.visibleListView !== Global.visibleListViewNone

            RobotListView {
                objectName: "robotList"
                anchors.fill: parent
                visible: mainWindow.visibleListView === Global.visibleListViewVeldo
            }
            JobListView {
                objectName: "jobList"
                anchors.fill: parent
                visible: mainWindow.visibleListView === Global.visibleListViewJob
            }
        }

        MainToolbar {
            id: mainToolbar
            objectName: "mainToolbar"
            z: mainItem.mainToolbarz
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        EditNavMapToolbar {
            id: editNavMapToolbar
            objectName: "editNavMapToolbar"
            z: mainItem.editNavMapToolbarz
            visible: false
        }

        EditPathToolbar {
            id: editPathToolbar
            objectName: "editPathToolbar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && !goalPoseToolBar.visible && !stationToolBar.visible
                     && !pathToolBar.visible && !navAreaToolBar.visible
        }

        GoalPoseToolBar {
            id: goalPoseToolBar
            objectName: "goalPoseToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentGoalPoseItem !== null && !stationToolBar.visible
        }

        StationToolBar {
            id: stationToolBar
            objectName: "stationToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentStationItem !== null
        }

        PathToolBar {
            id: pathToolBar
            objectName: "pathToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentPathNode !== null
        }

        NavAreaToolBar {
            id: navAreaToolBar
            objectName: "navAreaToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentNavAreaPoint !== null
        }

        PopoverArea {
            id: popoverArea
            objectName: "popoverArea"
            anchors.fill: parent
            z: mainItem.popoverAreaz
            visible: mainWindow.popoverMode !== Global.popoverInvisible
        }

        RobotToolBar {
            id: robotToolBar
            objectName: "robotToolBar"
            z: mainItem.robotToolbarz
            anchors.top: parent.top
            anchors.left: parent.left
            visible: mainWindow.robotToolbarVisible && mainWindow.currentRobotItem !== null
        }
    }

    Image {
        id: cancelButton
        objectName: "cancelButton"
        z: mainItem.cancelButtonz
        width: 120
        height: 120
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        source: "/cancelbutton"
        visible: false

        property bool hovered: false

        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: mainWindow.cancelButtonTooltip
        // The tooltip takes its text when it starts its delay: a mode that changes under the
        // pointer (and shows the button again) sets the text only after that.
        ToolTip.onTextChanged: {
            if (hovered && ToolTip.toolTip.parent === cancelButton)
                ToolTip.toolTip.text = ToolTip.text
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: parent.hovered = true
            onExited: parent.hovered = false
            onClicked: mainWindow.cancelClicked()
        }
    }

    Image {
        id: acceptButton
        objectName: "acceptButton"
        z: mainItem.acceptButtonz
        width: 120
        height: 120
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        source: "/acceptbutton"
        visible: false

        property bool hovered: false

        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: mainWindow.acceptButtonTooltip
        // The tooltip takes its text when it starts its delay: a mode that changes under the
        // pointer (and shows the button again) sets the text only after that.
        ToolTip.onTextChanged: {
            if (hovered && ToolTip.toolTip.parent === acceptButton)
                ToolTip.toolTip.text = ToolTip.text
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: parent.hovered = true
            onExited: parent.hovered = false
            onClicked: mainWindow.acceptClicked()
        }
    }

    DriveRobotVis {
        id: driveRobotVis
        objectName: "driveRobotVis"
        z: mainItem.driveRobotVisz
        anchors.fill: parent
        visible: false
    }

    Rectangle {
        id: topInfoBox
        objectName: "topInfoBox"
        z: mainItem.topInfoBoxz
        height: 50
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        color: "yellow"
        opacity: 0.7
        visible: false

        property string infoText: "na"

        Text {
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 16
            textFormat: Text.RichText
            text: topInfoBox.infoText
        }
    }

    MapManagement {
        objectName: "mapManagement"
        z: mainItem.mapManagementz
        anchors.fill: parent
        visible: mainWindow.userInteractionMode === Global.mapManagementUserInteractionMode
    }

    Component.onCompleted: console.debug("main window created")
}
