// The map view: the site maps, the grid and every layer of the site on one content item that
// the operator pans, zooms and (through the settings) rotates. It makes the items of robots and
// of the goal pose and station the operator handles, turns clicks in the path-network editor
// into new objects and hosts the navigation-map editor.
import QtQuick 2.15
import QtQuick.Window 2.15
import ambrix.appsettings 1.0
import ambrix.goalposecontainer 1.0
import ambrix.mapprovidernotifier 1.0
import ambrix.masterrestclient 1.0
import ambrix.myambrix4 1.0
import ambrix.navareacontainer 1.0
import ambrix.pathnetwork 1.0
import ambrix.robotcontainer 1.0
import ambrix.stationscontainer 1.0
import "Constants.js" as Global
import "CreateMapObjects.js" as CreateMapObjects

Item {
    id: map
    objectName: "map"

    property int contentz: 10
    property int mouseareaz: 0
    property bool mouseAreaEnabled: !(mainWindow.userInteractionMode === Global.editNavMapMode
                                      && mainWindow.userInteractionSubMode !== Global.editNavMapPointerMode)

    readonly property int _mode: mainWindow.userInteractionMode
    readonly property int _subMode: mainWindow.userInteractionSubMode

    // Moves the view so that the item's origin lies at its centre.
    function centerOnItem(item) {
        if (!item)
            return
        console.debug("centerOnItem(" + item + ")")
        var o = item.mapToItem(content, 0, 0)
        content.xtrans = map.width / 2 - content.scaleFactor * o.x
        content.ytrans = map.height / 2 - content.scaleFactor * o.y
    }

    function robotFromId(robotId) {
        console.debug("Map.robotFromId(" + robotId + ")")
        var children = content.children
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            console.debug("child=" + child + "  child.objectName = " + child.objectName)
            if (child.objectName !== "robot")
                continue
            var childId = child.id()
            console.debug("child.id() = " + childId)
            if (childId === robotId)
                return child
        }
        return null
    }

    // A press on the map in the path-network editor's adding sub-modes adds there.
    function checkForPathNode(x, y) {
        if (_mode !== Global.editPathNetworkMode)
            return
        var p = map.mapToItem(content, x, y)
        var mx = Global.p2mx(p.x)
        var my = Global.p2my(p.y)
        switch (_subMode) {
        case Global.editPathNetworkAddPathMode:
            PathNetwork.addNode(mx, my)
            break
        case Global.editPathNetworkAddGoalPoseMode:
            GoalPoseContainer.addNewGoalPose(mx, my)
            break
        case Global.editPathNetworkAddStationMode:
            StationsContainer.addNewStation(mx, my)
            break
        case Global.editPathNetworkCreateNavAreaMode:
            if (NavAreaContainer.newArea)
                NavAreaContainer.newArea.addPoint(Qt.point(mx, my))
            break
        }
    }

    function applyRotation() {
        map.rotation = AppSettings.rotateMap ? AppSettings.mapRotationDeg : 0
    }

    // Places a site-map image (or the editor's) so that its bottom-left pixel lies at the map
    // point (offsetx, offsety) and its rows run downwards in the scene.
    function placeMapImage(image, type) {
        var r = MapProviderNotifier.resolution(type)
        image.scalex = Global.sceneScale * r
        image.scaley = Global.sceneScale * r
        image.x = Global.m2px(MapProviderNotifier.offsetx(type))
        image.y = Global.m2py(MapProviderNotifier.height(type) * r + MapProviderNotifier.offsety(type))
    }

    function reload(image, source) {
        image.source = ""
        image.source = source
    }

    // The goal poses' animated pictures show a frame for 1000 ms each, while animations are on.
    // One clock serves them all; it ticks once for each of their four groups (GoalPosesItem),
    // so that each group changes frame in a turn and frame of its own, all of them once a
    // second.
    property int _spriteTicks: 0
    Timer {
        objectName: "spriteClock"
        interval: 1000 / 4
        repeat: true
        running: AppSettings.animationsEnabled
        onTriggered: ++map._spriteTicks
    }
    // The robots' items are made a slice of a turn at a time (see ItemSlices.qml), so that a
    // large robot table does not freeze the scene while they are made. A container adds its
    // objects one by one within one turn: each addition only asks for a pass on a later turn,
    // and the pass makes the items of all of them.
    // The most a slice spends, in ms.
    readonly property int itemBudgetMs: 8
    // True while robot items are still to be made.
    readonly property bool robotItemsPending: robotSlices.pending
    // True while the goal poses or the stations are not yet drawn as they are.
    readonly property bool siteItemsPending: goalPosesPainter.pending || stationsPainter.pending

    // In SLAM mode the mapping robot becomes the current one once its item exists.
    function followSlamRobot() {
        if (MyAmbrix4.localizationMode === MyAmbrix4.LocalizationMode_Slam && !mainWindow.currentRobotItem) {
            mainWindow.currentRobotItem = map.robotFromId(MyAmbrix4.slamRobotId)
            map.centerOnItem(mainWindow.currentRobotItem)
        }
    }

    ItemSlices {
        id: robotSlices
        objectName: "robotSlices"
        budgetMs: map.itemBudgetMs
        frames: map.Window.window
        fetch: function () { return RobotContainer.robots() }
        make: function (robot) { return CreateMapObjects.makeRobot(content, content.robotz, robot) }
        onPassed: map.followSlamRobot()
    }
    Component.onCompleted: {
        applyRotation()
        mainWindow.mapItem = map
    }

    Connections {
        target: mainWindow
        function onCurrentGoalPoseItemChanged() {
            if (map._dropHandle(map._poseHandle))
                map._poseHandle = null
        }
        function onCurrentStationGoalPoseChanged() {
            if (map._dropHandle(map._approachHandle))
                map._approachHandle = null
        }
        function onCurrentStationItemChanged() {
            if (map._dropHandle(map._stationHandle))
                map._stationHandle = null
        }
    }
    // A goal pose clicked: selected in the editor's pointer mode and while a goal is chosen, the
    // station's approach while it is chosen. What the operator handles of it is an item of its
    // own (GoalPose.qml), made for the goal pose clicked: the selected goal pose's shows the
    // selection marker and, in the editor, the manipulator.
    function _goalPoseClicked(pose) {
        if (!pose || pose.gone)
            return
        console.debug("clicked goalPose " + pose.id)
        if (_mode === Global.editPathNetworkMode) {
            if (_subMode === Global.editPathNetworkPointerMode) {
                _selectGoalPose(pose)
            } else if (_subMode === Global.editPathNetworkSelectStationGoalPoseMode) {
                console.debug("set mainWindow.currentStationGoalPose to goal pose " + pose.id)
                var old = _approachHandle
                _approachHandle = goalPoseHandle(pose, false)
                mainWindow.currentStationGoalPose = _approachHandle
                _dropHandle(old)
            }
        } else if (_mode === Global.goalPoseSelectionUserInteractionMode) {
            _selectGoalPose(pose)
        }
    }
    function _selectGoalPose(pose) {
        var old = _poseHandle
        _poseHandle = goalPoseHandle(pose, true)
        mainWindow.currentGoalPoseItem = _poseHandle
        _dropHandle(old)
    }
    property Item _poseHandle: null
    property Item _approachHandle: null
    readonly property Component _goalPoseHandleComponent: Component {
        GoalPose {}
    }
    // The item the operator handles of a goal pose, made for it, under the goal poses' drawing:
    // its selection marker lies under the goal pose's marker.
    function goalPoseHandle(pose, selected) {
        return _goalPoseHandleComponent.createObject(posesVis, {
            "goalPose": pose,
            "selected": selected,
            "z": -1,
            "manipulatorLayer": poseLabelsVis,
            "poseManipulationEnabled": selected && _mode === Global.editPathNetworkMode
        })
    }
    // A station clicked, in the editor's pointer mode and while a goal is chosen: selected.
    // What the operator handles of it is an item of its own (Station.qml), made for the station
    // clicked, with the selection marker and, as the station toolbar says, the manipulator. The
    // selected station clicked again keeps its item.
    function selectStation(station) {
        if (!station)
            return
        if (_stationHandle && _stationHandle.station === station && mainWindow.currentStationItem === _stationHandle)
            return
        var old = _stationHandle
        _stationHandle = stationHandle(station)
        mainWindow.currentStationItem = _stationHandle
        _dropHandle(old)
    }
    property Item _stationHandle: null
    readonly property Component _stationHandleComponent: Component {
        Station {}
    }
    // The item the operator handles of a station, made for it between the stations' pictures
    // and their ids, its manipulator above both.
    function stationHandle(station) {
        return _stationHandleComponent.createObject(stationsVis, {
            "station": station,
            "painter": stationsPainter,
            "manipulatorLayer": stationManipulators
        })
    }

    // A handle is destroyed once the main window no longer holds it; true when it was. It is
    // hidden at once: its deletion comes on a later turn, after frames that would still show it.
    function _dropHandle(handle) {
        if (!handle || handle === mainWindow.currentGoalPoseItem || handle === mainWindow.currentStationGoalPose
                || handle === mainWindow.currentStationItem)
            return false
        handle.visible = false
        handle.destroy()
        return true
    }

    Connections {
        target: AppSettings
        function onRotateMapChanged() { map.applyRotation() }
        function onMapRotationDegChanged() {
            if (AppSettings.rotateMap)
                map.applyRotation()
        }
    }

    Connections {
        target: MapProviderNotifier
        function onLocalisationMapChanged() {
            map.placeMapImage(mapImage, MapProviderNotifier.LocalisationMap)
            map.reload(mapImage, "image://MapProvider/localisationMap")
            // The navigation map goes by this geometry too, and the two maps come from two
            // decoders in either order: one that came first was placed by an older geometry
            // (or by none at all, at scale 0). Its image stays as it is.
            map.placeMapImage(navMapImage, MapProviderNotifier.NavigationMap)
            map.placeMapImage(navMapEditor, MapProviderNotifier.NavigationMap)
        }
        function onNavigationMapChanged() {
            map.placeMapImage(navMapImage, MapProviderNotifier.NavigationMap)
            map.reload(navMapImage, "image://MapProvider/navigationMap")
        }
    }

    Connections {
        target: RobotContainer
        function onCountChanged() { robotSlices.request() }
    }
    Connections {
        target: GoalPoseContainer
        function onCountChanged() {
            // The selection of a goal pose gone is let go of at once, as the operator's dialog
            // and toolbar work on it (it is deleted a few turns later).
            if (map._poseHandle && map._poseHandle.goalPose && map._poseHandle.goalPose.gone
                    && mainWindow.currentGoalPoseItem === map._poseHandle)
                mainWindow.currentGoalPoseItem = null
            if (map._approachHandle && map._approachHandle.goalPose && map._approachHandle.goalPose.gone
                    && mainWindow.currentStationGoalPose === map._approachHandle)
                mainWindow.currentStationGoalPose = null
        }
    }
    Connections {
        target: StationsContainer
        function onCountChanged() {
            // The selection of a station gone is let go of at once, as the station toolbar works
            // on it.
            if (map._stationHandle && !map._stationHandle.station
                    && mainWindow.currentStationItem === map._stationHandle)
                mainWindow.currentStationItem = null
        }
    }

    Item {
        id: content
        objectName: "content"
        z: map.contentz

        property real scaleFactor: 1.0
        property int xtrans: 0
        property int ytrans: 0

        property int mapimagez: 1
        property int navmapeditorz: 5
        property int gridz: 10
        // The path network and the navigation areas lie under the goal poses and stations, and
        // above them in the editor's modes that draw or click them.
        readonly property bool pathNetworkRaised: map._mode === Global.editPathNetworkMode
                                                  && (map._subMode === Global.editPathNetworkPointerMode
                                                      || map._subMode === Global.editPathNetworkAddPathMode)
        readonly property bool navAreasRaised: map._mode === Global.editPathNetworkMode
                                               && (map._subMode === Global.editPathNetworkPointerMode
                                                   || map._subMode === Global.editPathNetworkCreateNavAreaMode)
        property int lowSiteSlotz: 15
        property int highSiteSlotz: 100
        property int pathStatusz: 20
        property int stationz: 85
        property int goalz: 90
        property int personTrackerVisZ: 100
        property int robotz: 200
        property int costmapz: 250
        property int debugvisz: 300

        // What the window can show of the content, in the content's coordinates: a square about
        // the view's middle that holds the whole window however the map is turned. The layers'
        // click areas cover it while anything of theirs takes the pointer, rather than their
        // drawing's bounds: one object of a peer far off would stretch those to 1e19 px and
        // beyond, where the pointer's position within them is lost to rounding.
        readonly property rect shownArea: {
            const half = (map.Window.width + map.Window.height) / scaleFactor
            const middleX = (map.width / 2 - xtrans) / scaleFactor
            const middleY = (map.height / 2 - ytrans) / scaleFactor
            return Qt.rect(middleX - half, middleY - half, 2 * half, 2 * half)
        }

        transform: [
            Scale { id: sform },
            Translate { id: tform }
        ]
        onScaleFactorChanged: {
            sform.xScale = scaleFactor
            sform.yScale = scaleFactor
        }
        onXtransChanged: tform.x = xtrans
        onYtransChanged: tform.y = ytrans

        Component.onCompleted: robotSlices.request()

        GridLines {
            id: gridLines
            objectName: "gridLines"
            z: content.gridz
            x: -width / 2
            y: -height / 2
            visible: AppSettings.gridVisible
            gridLabelsVisible: AppSettings.gridLabelsVisible
        }

        // The stations are drawn by one item (StationsItem): their docking lines under all of
        // them, their ids above, in a layer of their own (stationIds); the item of the selected
        // station lies between the two, its marker over the pictures and under the ids, and its
        // manipulator above both.
        Item {
            id: stationsVis
            objectName: "stationsVis"
            anchors.fill: parent
            z: content.stationz

            StationsItem {
                id: stationsPainter
                objectName: "stationsPainter"
                anchors.fill: parent
                stations: StationsContainer
                dockingPoses: goalPosesPainter
                catalogue: MasterRestClient
                pixelsPerMetre: Global.sceneScale
                idRotation: -map.rotation
                layer: stationIds
            }

            // A station is clicked only in the editor's pointer mode and while a goal is chosen,
            // on its drawing as drawn and turned, the one drawn on top first. A press on none
            // goes through to what lies below.
            LayerClickArea {
                objectName: "stationClicks"
                shownArea: content.shownArea
                drawn: stationsPainter.pointerBounds
                enabled: (map._mode === Global.editPathNetworkMode && map._subMode === Global.editPathNetworkPointerMode)
                         || map._mode === Global.goalPoseSelectionUserInteractionMode
                property var _pressed: null
                onPressed: function (mouse) {
                    _pressed = stationsPainter.stationAt(x + mouse.x, y + mouse.y)
                    mouse.accepted = _pressed !== null
                }
                onClicked: map.selectStation(_pressed)
            }

            // Above the selected station's item (made after these, at z 0).
            QuadBatchLayer {
                id: stationIds
                objectName: "stationIds"
                anchors.fill: parent
                z: 1
            }
            Item {
                id: stationManipulators
                objectName: "stationManipulators"
                anchors.fill: parent
                z: 2
            }
        }

        // The goal poses are drawn by one item (GoalPosesItem), the handles of the selected one
        // and of a station's approach lie under it (their selection marker under the goal
        // pose's marker) and their manipulators in the label layer above.
        Item {
            id: posesVis
            objectName: "posesVis"
            anchors.fill: parent
            z: content.goalz
            visible: map._mode !== Global.selectRobotForMappingUserInteractionMode

            GoalPosesItem {
                id: goalPosesPainter
                objectName: "goalPosesPainter"
                anchors.fill: parent
                goalPoses: GoalPoseContainer
                pixelsPerMetre: Global.sceneScale
                tick: map._spriteTicks
                idRotation: -map.rotation
            }

            // A goal pose is clicked only in the editor's pointer mode, while a station's
            // approach is chosen and while a goal is chosen, on the 0.8 m square about its
            // position, the one drawn on top first. A press on none goes through to what lies
            // below.
            LayerClickArea {
                objectName: "poseClicks"
                shownArea: content.shownArea
                drawn: goalPosesPainter.pointerBounds
                enabled: (map._mode === Global.editPathNetworkMode
                          && (map._subMode === Global.editPathNetworkPointerMode
                              || map._subMode === Global.editPathNetworkSelectStationGoalPoseMode))
                         || map._mode === Global.goalPoseSelectionUserInteractionMode
                property var _pressed: null
                onPressed: function (mouse) {
                    _pressed = goalPosesPainter.goalPoseAt(x + mouse.x, y + mouse.y)
                    mouse.accepted = _pressed !== null
                }
                onClicked: map._goalPoseClicked(_pressed)
            }
        }

        Item {
            id: poseLabelsVis
            objectName: "poseLabelsVis"
            anchors.fill: parent
            z: content.goalz
            visible: posesVis.visible
        }

        // The layers that a mode hides or moves above others lie in slots of their own, which
        // stay where they are among the content's layers. The scene's renderer takes out and
        // puts back every layer that follows one whose place among its siblings changed (or
        // that was hidden or shown), and the goal poses' and stations' layers hold thousands of
        // items each: opening the editor would then hold the window for a frame's worth of
        // them twice over.
        Item {
            id: pathStatusSlot
            anchors.fill: parent
            z: content.pathStatusz

            PathStatusVis {
                id: pathStatusVis
                objectName: "pathStatusVis"
                anchors.fill: parent
                visible: map._mode !== Global.selectRobotForMappingUserInteractionMode
                         && map._mode !== Global.mappingUserInteractionMode
                         && map._mode !== Global.editPathNetworkMode
            }
        }

        Item {
            id: lowSiteSlot
            anchors.fill: parent
            z: content.lowSiteSlotz
        }

        Item {
            id: highSiteSlot
            anchors.fill: parent
            z: content.highSiteSlotz
        }

        // Beside each other, the areas lie above the path network, and under it when both are
        // raised.
        PathNetworkVis {
            id: pathNetworkVis
            objectName: "pathNetworkVis"
            parent: content.pathNetworkRaised ? highSiteSlot : lowSiteSlot
            anchors.fill: parent
            shownArea: content.shownArea
            z: content.pathNetworkRaised ? 1 : 0
            visible: map._mode !== Global.selectRobotForMappingUserInteractionMode
                     && map._mode !== Global.mappingUserInteractionMode
        }

        NavAreaVis {
            id: navAreaVis
            objectName: "navAreaVis"
            parent: content.navAreasRaised ? highSiteSlot : lowSiteSlot
            anchors.fill: parent
            shownArea: content.shownArea
            z: content.navAreasRaised ? 0 : 1
            visible: map._mode !== Global.selectRobotForMappingUserInteractionMode
                     && map._mode !== Global.mappingUserInteractionMode
        }

        DebugVis {
            id: debugVis
            objectName: "debugVis"
            anchors.fill: parent
            z: content.debugvisz
            visible: AppSettings.showDebugVis
        }

        Image {
            id: mapImage
            objectName: "mapImage"
            z: content.mapimagez
            smooth: false
            cache: false
            property real scalex: 1.0
            property real scaley: 1.0
            transform: Scale { xScale: mapImage.scalex; yScale: mapImage.scaley }
        }

        Image {
            id: navMapImage
            objectName: "navMapImage"
            z: content.mapimagez + 1
            opacity: 0.7
            smooth: false
            cache: false
            visible: map._mode === Global.normalUserInteractionMode
                     || map._mode === Global.editPathNetworkMode
                     || map._mode === Global.driveRobotUserInteractionMode
            property real scalex: 1.0
            property real scaley: 1.0
            transform: Scale { xScale: navMapImage.scalex; yScale: navMapImage.scaley }
        }

        NavMapEditor {
            id: navMapEditor
            objectName: "navMapEditor"
            z: content.navmapeditorz
            visible: map._mode === Global.editNavMapMode
        }
    }

    MouseArea {
        id: mouseArea
        objectName: "mouseArea"
        anchors.fill: parent
        z: map.mouseareaz
        enabled: map.mouseAreaEnabled
        hoverEnabled: false
        acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
        propagateComposedEvents: true

        property int xstart: 0
        property int ystart: 0
        property int xtransstart: 0
        property int ytransstart: 0
        property bool leftButtonPressed: false

        onPressed: function(mouse) {
            if (mouse.button !== Qt.LeftButton)
                return
            console.debug("onPressed " + mouse.x + " " + mouse.y)
            xstart = mouse.x
            ystart = mouse.y
            xtransstart = content.xtrans
            ytransstart = content.ytrans
            leftButtonPressed = true
            map.checkForPathNode(mouse.x, mouse.y)
        }
        onPositionChanged: function(mouse) {
            if (!leftButtonPressed)
                return
            content.xtrans = xtransstart + (mouse.x - xstart)
            content.ytrans = ytransstart + (mouse.y - ystart)
            console.debug("translation " + content.xtrans + " " + content.ytrans)
        }
        onReleased: leftButtonPressed = false
        onCanceled: leftButtonPressed = false
        onWheel: function(wheel) {
            var c = map.mapToItem(content, wheel.x, wheel.y)
            if (wheel.angleDelta.y < 0) {
                if (content.scaleFactor > 0.1)
                    content.scaleFactor *= 0.95
            } else if (content.scaleFactor < 5) {
                content.scaleFactor *= 1.05
            }
            var q = content.mapToItem(map, c.x, c.y)
            content.xtrans -= Math.round(q.x - wheel.x)
            content.ytrans -= Math.round(q.y - wheel.y)
        }
    }

    MultiPointTouchArea {
        id: pinchArea
        objectName: "pinchArea"
        anchors.fill: parent
        z: map.mouseareaz + 1
        enabled: map.mouseAreaEnabled
        maximumTouchPoints: 2
        mouseEnabled: false

        property bool pinchActive: false
        property int xtransstart: 0
        property int ytransstart: 0
        property real lenStart: 0
        property real pinchCenterX: 0
        property real pinchCenterY: 0
        property real scaleStart: 1.0

        touchPoints: [
            TouchPoint { id: point1 },
            TouchPoint { id: point2 }
        ]

        function distance() {
            return Math.sqrt(Math.pow(point2.x - point1.x, 2) + Math.pow(point2.y - point1.y, 2))
        }

        onPressed: {
            pinchActive = false
            xtransstart = content.xtrans
            ytransstart = content.ytrans
            if (point1.pressed !== point2.pressed) {
                var p = point1.pressed ? point1 : point2
                map.checkForPathNode(p.x, p.y)
            }
        }
        onUpdated: {
            if (point1.pressed && point2.pressed) {
                if (!pinchActive) {
                    pinchActive = true
                    lenStart = distance()
                    pinchCenterX = (point1.x + point2.x) / 2
                    pinchCenterY = (point1.y + point2.y) / 2
                    xtransstart = content.xtrans
                    ytransstart = content.ytrans
                    scaleStart = content.scaleFactor
                }
                var s = scaleStart + (distance() - lenStart) * 0.003
                if (s > 0.1 && s < 5)
                    content.scaleFactor = s
            } else if (!pinchActive && (point1.pressed || point2.pressed)) {
                var p = point1.pressed ? point1 : point2
                content.xtrans = xtransstart + (p.x - p.startX)
                content.ytrans = ytransstart + (p.y - p.startY)
            }
        }
    }
}
