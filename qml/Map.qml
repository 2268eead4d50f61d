// The map view: the site maps, the grid and every layer of the site on one content item that
// the operator pans, zooms and (through the settings) rotates. It makes the items of robots,
// goal poses and stations, turns clicks in the path-network editor into new objects and hosts
// the navigation-map editor.
import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.labs.folderlistmodel 2.12
import ambrix.appsettings 1.0
import ambrix.goalpose 1.0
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
import "SiteItems.js" as SiteItems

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

    // What the map's items share, so that a picture is decoded and uploaded once however many
    // items show it: the frames of the animated pictures of goal poses, each on one clock for
    // all items, and the list of the station pictures there are.
    readonly property alias goalPoseFrames: goalPoseSprite
    readonly property alias chargingFrames: chargingSprite
    readonly property bool stationIconsReady: stationIcons.status === FolderListModel.Ready
    onStationIconsReadyChanged: forStationItems(SiteItems.updateStationPicture)

    // The station picture of that file name, or "" when there is none: a station type is the
    // fleet master's text, and a type without a picture is no fault.
    function stationIconSource(fileName) {
        for (var i = 0; i < stationIcons.count; ++i) {
            if (stationIcons.get(i, "fileName") === fileName)
                return "/icons/stations/" + encodeURIComponent(fileName)
        }
        return ""
    }

    // The picture of a station type, else of its number of belts, else "". Each answer is kept
    // while the list of pictures stays as it is: a stations document asks for each of its
    // thousands of stations, and each look-up through the list reads every file name as a new
    // string of the script engine, whose strings start its garbage collector (SiteItems.follow()).
    function stationPicture(stationType, numBelts) {
        var byType = _stationPictures.byType
        var source = byType[stationType]
        if (source === undefined) {
            source = stationIconSource(stationType + ".png")
            if (stationIconsReady)
                byType[stationType] = source
        }
        if (source !== "")
            return source
        var byBelts = _stationPictures.byBelts
        source = byBelts[numBelts]
        if (source === undefined) {
            source = stationIconSource(numBelts + "belt.png")
            if (stationIconsReady)
                byBelts[numBelts] = source
        }
        return source
    }
    property var _stationPictures: ({ byType: {}, byBelts: {} })
    function _forgetStationPictures() {
        _stationPictures = { byType: {}, byBelts: {} }
    }

    // The animated pictures show a frame for 1000 ms each, while animations are on. One clock
    // serves them all; it ticks once for each group of items (SpriteFrames), so that each group
    // changes frame in a turn of its own, all of them once a second.
    property int _spriteTicks: 0
    Timer {
        objectName: "spriteClock"
        interval: 1000 / goalPoseSprite.phases
        repeat: true
        running: AppSettings.animationsEnabled
        onTriggered: ++map._spriteTicks
    }
    // The goal-pose marker: 3 frames, looping.
    SpriteFrames {
        id: goalPoseSprite
        objectName: "goalPoseFrames"
        source: "/goalpose"
        frameCount: 3
        tick: map._spriteTicks
    }
    // A goal-pose item draws its marker's frame from the whole strip, as the alignment of a
    // picture a frame wide (GoalPose.qml): the first frame at the left, the second in the
    // middle, the third at the right. Square, as the item.
    readonly property real goalPoseFrameSide: goalPoseSprite._width
    // The items take the size when they bind; a strip loaded after some were made resizes them.
    onGoalPoseFrameSideChanged: {
        var items = posesVis.children
        for (var i = 0; i < items.length; ++i) {
            if (items[i]._dropped !== undefined)
                SiteItems.showGoalPoseMarker(items[i])
        }
    }
    function goalPoseFrameAlignment(n) {
        var frame
        switch (n % goalPoseSprite.phases) {
        case 1: frame = goalPoseSprite._frame1; break
        case 2: frame = goalPoseSprite._frame2; break
        case 3: frame = goalPoseSprite._frame3; break
        default: frame = goalPoseSprite._frame0; break
        }
        return frame === 0 ? Image.AlignLeft : frame === 1 ? Image.AlignHCenter : Image.AlignRight
    }
    // The charging symbol: 6 frames, looping, each shown whole (no blending).
    SpriteFrames {
        id: chargingSprite
        objectName: "chargingFrames"
        source: "/charging"
        frameCount: 6
        tick: map._spriteTicks
    }
    // The parts that a goal-pose or station item makes only when it shows them (see
    // ItemParts.js), one component for all items.
    readonly property Component selectionMarker: Component {
        Image {
            objectName: "poseSelection"
            source: "/poseselector"
            fillMode: Image.PreserveAspectFit
            opacity: 0.5
        }
    }
    readonly property Component poseManipulator: Component {
        PoseManipulator {}
    }
    // A goal pose's type symbols: upright, their bottom-left corner on the pose's position.
    readonly property Component parkingSymbol: Component {
        Image {
            objectName: "parkingSymbol"
            transformOrigin: Item.BottomLeft
            rotation: -map.rotation
            // Hidden by an opacity of 0 while its item waits for a goal pose to take it.
            readonly property real shownOpacity: 0.8
            opacity: shownOpacity
            sourceSize.height: 80
            source: "/parking"
        }
    }
    readonly property Component chargingSymbol: Component {
        Image {
            objectName: "chargingImage"
            transformOrigin: Item.BottomLeft
            rotation: -map.rotation
            // Hidden by an opacity of 0 while its item waits for a goal pose to take it.
            readonly property real shownOpacity: 0.8
            opacity: shownOpacity
            width: 48
            height: 80
            source: "/charging"
            // The goal pose's id: its group's frame (SpriteFrames).
            property int number: 0
            sourceClipRect: chargingSprite.frameOf(number)
        }
    }
    readonly property Component explosion: Component {
        Explosion {}
    }
    FolderListModel {
        id: stationIcons
        folder: "qrc:/icons/stations"
        nameFilters: ["*.png"]
        showDirs: false
        onStatusChanged: map._forgetStationPictures()
        onCountChanged: map._forgetStationPictures()
    }

    // The items of robots, goal poses and stations are made a slice of a turn at a time (see
    // ItemSlices.qml), so that a large robot table or site does not freeze the scene while
    // they are made. A container adds its objects one by one within one turn: each addition
    // only asks for a pass on a later turn, and the pass makes the items of all of them.
    // The most a slice spends, in ms.
    readonly property int itemBudgetMs: 8
    // True while robot items are still to be made.
    readonly property bool robotItemsPending: robotSlices.pending
    // True while goal-pose or station items are still to be made, or to be taken away.
    readonly property bool siteItemsPending: poseSlices.pending || stationSlices.pending || poseDrops.pending
                                             || stationDrops.pending || itemDrops.pending

    // In SLAM mode the mapping robot becomes the current one once its item exists.
    function followSlamRobot() {
        if (MyAmbrix4.localizationMode === MyAmbrix4.LocalizationMode_Slam && !mainWindow.currentRobotItem) {
            mainWindow.currentRobotItem = map.robotFromId(MyAmbrix4.slamRobotId)
            map.centerOnItem(mainWindow.currentRobotItem)
        }
    }

    // The station items are told by a property of their own: their objectName would be read
    // as a new string of the script engine for each of thousands of items, and such strings
    // start its garbage collector (SiteItems.follow()).
    function forStationItems(action) {
        var items = stationsVis.children
        for (var i = 0; i < items.length; ++i) {
            if (items[i]._gone !== undefined)
                action(items[i])
        }
    }

    // Stations whose docking goal pose had no item look again once the goal poses of a
    // document have their items: once a document, not once a goal pose.
    function findDockingPoses() {
        forStationItems(SiteItems.findDockingPose)
    }

    // What the items of goal poses and stations look up, for the functions they share
    // (SiteItems.js), which see no names of the scene.
    function goalPoseSymbol(type) {
        return type === GoalPose.GoalPoseType_Parking ? parkingSymbol
               : type === GoalPose.GoalPoseType_Charging ? chargingSymbol : null
    }
    function goalPoseOf(id) {
        return GoalPoseContainer.findGoalPose(id)
    }
    function stationValue(stationType, key) {
        return MasterRestClient.stationValue(stationType, key)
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
    ItemSlices {
        id: poseSlices
        objectName: "poseSlices"
        budgetMs: map.itemBudgetMs
        frames: map.Window.window
        fetch: function () { return GoalPoseContainer.goalPoses() }
        make: function (pose) {
            if (!pose || pose.qmlObj !== null)
                return false
            var spare = map._spareGoalPoseItems
            if (spare.length === 0)
                return CreateMapObjects.makePose(posesVis, pose)
            SiteItems.rebindGoalPose(spare.pop(), pose)
            return true
        }
        onPassed: {
            // The items that no new goal pose took go.
            var spare = map._spareGoalPoseItems
            while (spare.length > 0)
                map.dropItem(spare.pop())
            map.findDockingPoses()
        }
    }
    // The hidden items of goal poses that went, which the next pass of poseSlices binds to new
    // goal poses (a document that replaces the site's goal poses replaces thousands) before it
    // makes any item: an item made or destroyed changes its layers, whose nodes the renderer
    // then takes anew for the whole layer, on a frame that the GUI thread waits for. The
    // selected item goes instead, as the selection is of its goal pose.
    readonly property var _spareGoalPoseItems: []
    // The items of goal poses that went: a document may delete thousands of goal poses in one
    // turn, and no item answers its goal pose's deletion (GoalPose.qml). After a count change
    // a pass hides the items whose goal pose went, for new goal poses to take; the destruction
    // of those left over follows a few at a time, each slice's on the next turn.
    ItemSlices {
        id: poseDrops
        objectName: "poseDrops"
        budgetMs: map.itemBudgetMs
        frames: map.Window.window
        fetch: function () {
            var items = []
            var children = posesVis.children
            for (var i = 0; i < children.length; ++i)
                items.push(SiteItems.sliceEntry(children[i]))
            return items
        }
        // A goal-pose item is told by a property of its own, not by its objectName (see
        // forStationItems()).
        make: function (entry) {
            var item = entry.item
            if (!SiteItems.itemAlive(item) || item._dropped === undefined || !SiteItems.dropGoalPose(item))
                return false
            if (item === mainWindow.currentGoalPoseItem || item === mainWindow.currentStationGoalPose)
                map.dropItem(item)
            else
                map._spareGoalPoseItems.push(item)
            return true
        }
        // Items are made once the items of goal poses gone are found, which they may take.
        onPassed: poseSlices.request()
    }
    // The explosions of removed stations that play now, and the most that may: a document that
    // removes thousands of stations makes no explosion for each (SiteItems.bindStation()).
    property int explosionsPlaying: 0
    readonly property int explosionsAtOnce: 16
    // A hidden item of the map's layers, destroyed on a later turn. Each item of these passes
    // is in an entry of its own (SiteItems.sliceEntry()).
    function dropItem(item) {
        itemDrops.add(SiteItems.sliceEntry(item))
    }
    // The item of a station that went: a document removes thousands of stations in one turn,
    // each item answered a slice at a time on the turns after (an explosion, or hidden and
    // destroyed).
    function stationGone(item) {
        stationDrops.add(SiteItems.sliceEntry(item))
    }
    ItemSlices {
        id: stationDrops
        objectName: "stationDrops"
        budgetMs: map.itemBudgetMs
        frames: map.Window.window
        make: function (entry) {
            return SiteItems.itemAlive(entry.item) && SiteItems.dropStation(entry.item)
        }
    }
    ItemSlices {
        id: itemDrops
        objectName: "itemDrops"
        most: 128
        frames: map.Window.window
        make: function (entry) {
            if (!SiteItems.itemAlive(entry.item))
                return false
            entry.item.destroy()
            return true
        }
    }
    ItemSlices {
        id: stationSlices
        objectName: "stationSlices"
        budgetMs: map.itemBudgetMs
        frames: map.Window.window
        fetch: function () { return StationsContainer.stations() }
        make: function (station) { return CreateMapObjects.makeStation(stationsVis, station) }
    }

    Component.onCompleted: {
        applyRotation()
        mainWindow.mapItem = map
    }

    // The goal-pose and station items that gain or lose the selection are told so (their
    // `_selected`), rather than each of thousands of items comparing itself with the selection
    // through a binding of its own.
    property Item _selectedGoalPoseItem: null
    property Item _selectedStationItem: null
    Connections {
        target: mainWindow
        function onCurrentGoalPoseItemChanged() {
            map._selectedGoalPoseItem = map._select(map._selectedGoalPoseItem, mainWindow.currentGoalPoseItem)
        }
        function onCurrentStationItemChanged() {
            map._selectedStationItem = map._select(map._selectedStationItem, mainWindow.currentStationItem)
        }
    }
    // A goal pose's item clicked: selected in the editor's pointer mode and while a goal is
    // chosen, the station's approach while it is chosen.
    function _goalPoseClicked(item) {
        if (!item.goalPose || item.goalPose.gone)
            return
        console.debug("clicked goalPose " + item.goalPose.id)
        if (_mode === Global.editPathNetworkMode) {
            if (_subMode === Global.editPathNetworkPointerMode)
                mainWindow.currentGoalPoseItem = item
            else if (_subMode === Global.editPathNetworkSelectStationGoalPoseMode)
                mainWindow.currentStationGoalPose = item
        } else if (_mode === Global.goalPoseSelectionUserInteractionMode) {
            mainWindow.currentGoalPoseItem = item
        }
    }

    // The item now selected, or null.
    function _select(previous, next) {
        if (previous === next)
            return next
        if (previous)
            previous._selected = false
        if (next && Global.alive(next) && next._selected !== undefined) {
            next._selected = true
            return next
        }
        return null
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
            // The selected items let go of a goal pose gone at once, as the operator's dialog and
            // toolbar work on it (it is deleted a few turns later).
            map._letGoOfGone(mainWindow.currentGoalPoseItem)
            map._letGoOfGone(mainWindow.currentStationGoalPose)
            // Then the items (poseDrops).
            poseDrops.request()
        }
    }
    function _letGoOfGone(item) {
        if (item && item._dropped !== undefined && item.goalPose && item.goalPose.gone)
            item.goalPose = null
    }
    Connections {
        target: StationsContainer
        function onCountChanged() {
            // A document's values reach the existing stations silently.
            map.forStationItems(SiteItems.refreshStation)
            stationSlices.request()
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
        property int stationGoalPoseLinez: 84
        property int stationz: 85
        property int goalz: 90
        property int personTrackerVisZ: 100
        property int robotz: 200
        property int costmapz: 250
        property int debugvisz: 300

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

        Component.onCompleted: {
            robotSlices.request()
            poseSlices.request()
            stationSlices.request()
        }

        GridLines {
            id: gridLines
            objectName: "gridLines"
            z: content.gridz
            x: -width / 2
            y: -height / 2
            visible: AppSettings.gridVisible
            gridLabelsVisible: AppSettings.gridLabelsVisible
        }

        // The station and goal-pose layers hold one item per station and goal pose. What an
        // item draws over or under all items (ids, type symbols, manipulators, docking lines)
        // lies in a layer of its own beside them, so that a layer's pictures batch across its
        // items, and a new item's parts are added at the end of each layer rather than among
        // the others.
        Item {
            id: stationLinesVis
            objectName: "stationLinesVis"
            anchors.fill: parent
            z: content.stationGoalPoseLinez
        }

        Item {
            id: stationsVis
            objectName: "stationsVis"
            anchors.fill: parent
            z: content.stationz
            readonly property Item lineLayer: stationLinesVis
            readonly property Item labelLayer: stationLabelsVis
        }

        // A station is clicked only in the editor's pointer mode and while a goal is chosen, on
        // its drawing as drawn.
        LayerClicks {
            objectName: "stationClicks"
            z: content.stationz
            itemLayer: stationsVis
            part: "_drawing"
            enabled: (map._mode === Global.editPathNetworkMode && map._subMode === Global.editPathNetworkPointerMode)
                     || map._mode === Global.goalPoseSelectionUserInteractionMode
            onItemClicked: function (item) { mainWindow.currentStationItem = item }
        }

        Item {
            id: stationLabelsVis
            objectName: "stationLabelsVis"
            anchors.fill: parent
            z: content.stationz
        }

        Item {
            id: posesVis
            objectName: "posesVis"
            anchors.fill: parent
            z: content.goalz
            visible: map._mode !== Global.selectRobotForMappingUserInteractionMode
            readonly property Item symbolLayer: poseSymbolsVis
            readonly property Item labelLayer: poseLabelsVis
        }

        // A goal pose is clicked only in the editor's pointer mode, while a station's approach is
        // chosen and while a goal is chosen, on the 0.8 m square about its position.
        LayerClicks {
            objectName: "poseClicks"
            z: content.goalz
            itemLayer: posesVis
            half: 40
            enabled: (map._mode === Global.editPathNetworkMode
                      && (map._subMode === Global.editPathNetworkPointerMode
                          || map._subMode === Global.editPathNetworkSelectStationGoalPoseMode))
                     || map._mode === Global.goalPoseSelectionUserInteractionMode
            onItemClicked: function (item) { map._goalPoseClicked(item) }
        }

        Item {
            id: poseSymbolsVis
            objectName: "poseSymbolsVis"
            anchors.fill: parent
            z: content.goalz
            visible: posesVis.visible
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
            z: content.pathNetworkRaised ? 1 : 0
            visible: map._mode !== Global.selectRobotForMappingUserInteractionMode
                     && map._mode !== Global.mappingUserInteractionMode
        }

        NavAreaVis {
            id: navAreaVis
            objectName: "navAreaVis"
            parent: content.navAreasRaised ? highSiteSlot : lowSiteSlot
            anchors.fill: parent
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
