// A station on the map: its picture by station type (else by its number of belts), its id and a
// line to its docking goal pose. A station with belts is drawn from its position to the right and
// turns about the middle of its left edge; one without is a square centred on its position. The
// item binds to its station through hasUIElement and, when the station goes, goes up in a short
// explosion.
//
// A site has thousands of stations, so an item holds only what it shows: the selection
// marker, the manipulator and the explosion are made when shown, the list of station pictures
// is the map view's, and a document or a goal pose reaches the item through a few cheap
// comparisons. The docking line lies in a layer under all stations, the id and the manipulator
// in one above them (the map view's, or else the item's own layer): the pictures of the one
// shared texture then join one batch across all stations, where a line or an id between two
// pictures would split them.
import QtQuick 2.15
import ambrix.goalposecontainer 1.0
import ambrix.masterrestclient 1.0
import ambrix.stationscontainer 1.0
import "Constants.js" as Global

Item {
    id: stationItem
    objectName: "stationItem"

    property real tx: 0
    property real ty: -height / 2
    property real rot: 0
    property var station: null
    property bool poseManipulationEnabled: false
    property var goalPoseItem: null
    property bool stationIsCentered: false
    property int numBelts: 0

    readonly property real _upright: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
    readonly property bool _selected: mainWindow.currentStationItem === stationItem
    readonly property Item _lineLayer: parent && parent.lineLayer ? parent.lineLayer : parent
    readonly property Item _labelLayer: parent && parent.labelLayer ? parent.labelLayer : parent
    // Without the map view's layers the parts lie in the item's own layer, above the items (a
    // part of z other than 0 in a layer makes it sort its children again on every addition).
    readonly property bool _ownLayers: parent !== null && _labelLayer === parent
    // The middle of the drawing, about which it turns when centred, else half its width along
    // its heading from the middle of its left edge.
    readonly property point _middle: stationIsCentered
                                     ? Qt.point(x, y)
                                     : Qt.point(x + Math.cos(rot * Math.PI / 180) * width / 2,
                                                y + Math.sin(rot * Math.PI / 180) * width / 2)
    readonly property bool _iconsReady: mainWindow.mapItem ? mainWindow.mapItem.stationIconsReady : false
    // The docking goal pose as last looked up, whose item may bind (or go) after this one's.
    // A pose that had not arrived is looked up again when the goal poses of a document have
    // their items (findDockingPose()).
    property var _dockingPose: null
    // What the item shows, so that a stations document that changes nothing of it costs a
    // comparison.
    property string _shownType: ""
    property int _shownDockingPoseId: -1
    property bool _completed: false
    property bool _exploding: false

    width: Global.m2px(1.2)
    height: width / 2

    function updatePosition() {
        if (!station)
            return
        var pose = station.pose
        rot = Global.rot2scene(pose.phi)
        x = Global.m2px(pose.x)
        y = Global.m2py(pose.y)
        if (goalPoseItem)
            dockingPoseLine.setLine(x, y, goalPoseItem.x, goalPoseItem.y, 0)
    }

    function updateHeight() {
        if (!station)
            return
        // The catalogue is the fleet master's: anything but a positive count means no belts.
        var belts = Number(MasterRestClient.stationValue(station.stationType, "number-of-belts"))
        numBelts = isFinite(belts) && belts >= 1 && belts < 2147483648 ? Math.floor(belts) : 0
        console.debug("numBelts " + numBelts)
        if (numBelts === 0) {
            numBelts = 2
            height = width
            tx = -width / 2
            stationIsCentered = true
        } else {
            height = Math.max(width, width / 2 * numBelts)
            tx = 0
            stationIsCentered = false
        }
    }

    function _dropGoalPoseItem() {
        if (goalPoseItem)
            goalPoseItem.stationItem = null
        goalPoseItem = null
    }

    function updateGoalPoseItem() {
        _dropGoalPoseItem()
        _dockingPose = null
        if (station) {
            _shownDockingPoseId = station.dockingPoseId
            var goalPose = GoalPoseContainer.findGoalPose(station.dockingPoseId)
            _dockingPose = goalPose
            if (goalPose && goalPose.qmlObj) {
                goalPoseItem = goalPose.qmlObj
                goalPoseItem.stationItem = stationItem
                console.debug("station " + station.id + "  dockingPose " + station.dockingPoseId)
            }
        }
        updatePosition()
    }

    // Looks the docking goal pose up again unless it is known or there is none to look for.
    function findDockingPose() {
        if (station && !_dockingPose && station.dockingPoseId >= 0)
            updateGoalPoseItem()
    }

    function updatePicture() {
        stationImage.source = ""
        if (!station)
            return
        _shownType = station.stationType
        if (!_iconsReady)
            return
        var view = mainWindow.mapItem
        var source = view.stationIconSource(station.stationType + ".png")
        if (source === "")
            source = view.stationIconSource(numBelts + "belt.png")
        console.debug("Loading " + source)
        stationImage.source = source
    }

    function _bind() {
        if (station) {
            station.hasUIElement = true
            updateGoalPoseItem()
            updateHeight()
            updatePosition()
            updatePicture()
            return
        }
        poseManipulationEnabled = false
        _dropGoalPoseItem()
        _dockingPose = null
        if (visible) {
            _exploding = true
            explosion.active = true
            explosion.visible = true
            explosion.item.running = true
        } else {
            stationItem.destroy()
        }
    }

    function _exploded() {
        if (_exploding && explosion.item && !explosion.item.running) {
            _exploding = false
            stationItem.destroy()
        }
    }

    on_IconsReadyChanged: updatePicture()
    onStationChanged: if (_completed) _bind()
    Component.onCompleted: {
        _completed = true
        if (station)
            _bind()
    }

    Connections {
        target: stationItem.station
        function onPoseChanged() { stationItem.updatePosition() }
        function onDockingPoseIdChanged() { stationItem.updateGoalPoseItem() }
        function onStationTypeChanged() {
            stationItem.updateHeight()
            stationItem.updatePicture()
        }
        function onRemoved() {
            stationItem.station.hasUIElement = false
            stationItem.station = null
        }
    }

    // A document's values reach existing stations silently; the container's count signal
    // follows every document.
    Connections {
        target: StationsContainer
        function onCountChanged() {
            var station = stationItem.station
            if (!station)
                return
            if (station.dockingPoseId !== stationItem._shownDockingPoseId)
                stationItem.updateGoalPoseItem()
            if (station.stationType !== stationItem._shownType) {
                stationItem.updateHeight()
                stationItem.updatePicture()
            }
        }
    }

    Connections {
        target: stationItem._dockingPose
        function onQmlObjChanged() { stationItem.updateGoalPoseItem() }
    }

    Loader {
        id: poseManipulator
        objectName: "poseManipulator"
        parent: stationItem._labelLayer
        z: stationItem._ownLayers ? 2 : 0
        x: stationItem.x - width / 2
        y: stationItem.y - height / 2
        width: 200
        height: 200
        active: stationItem.poseManipulationEnabled
        visible: stationItem.poseManipulationEnabled
        sourceComponent: PoseManipulator {
            pose: stationItem.station ? stationItem.station.pose : null
        }
    }

    // From the station's position to the docking pose's, in the layers' coordinates (those of
    // the content item, as the pose layer's).
    PlanLine {
        id: dockingPoseLine
        objectName: "dockingPoseLine"
        parent: stationItem._lineLayer
        z: stationItem._ownLayers ? -1 : 0
        visible: stationItem.goalPoseItem !== null
    }

    Text {
        id: stationText
        objectName: "stationText"
        parent: stationItem._labelLayer
        z: stationItem._ownLayers ? 1 : 0
        x: stationItem._middle.x - width / 2
        y: stationItem._middle.y - height / 2
        rotation: stationItem._upright
        textFormat: Text.PlainText
        text: stationItem.station && stationItem.station.id > 0 ? stationItem.station.id : ""
    }

    Item {
        id: stationInnerItem
        objectName: "stationInnerItem"
        x: stationItem.tx
        y: stationItem.ty
        width: stationItem.width
        height: stationItem.height
        rotation: stationItem.rot
        transformOrigin: stationItem.stationIsCentered ? Item.Center : Item.Left

        // Cached: the stations of a type share one decoded picture and one texture.
        Image {
            id: stationImage
            objectName: "stationImage"
            width: 120
            height: stationItem.height
            fillMode: Image.Stretch
        }

        Loader {
            id: poseSelection
            objectName: "poseSelection"
            width: 100
            height: 100
            anchors.centerIn: parent
            active: stationItem._selected
            visible: stationItem._selected
            sourceComponent: Image {
                source: "/poseselector"
                fillMode: Image.PreserveAspectFit
                opacity: 0.5
            }
        }

        Loader {
            id: explosion
            objectName: "explosion"
            width: Math.min(parent.width, parent.height)
            height: width
            anchors.centerIn: parent
            active: false
            visible: false
            sourceComponent: Explosion {
                onRunningChanged: stationItem._exploded()
            }
        }

        MouseArea {
            objectName: "stationMouseArea"
            anchors.fill: parent
            enabled: (mainWindow.userInteractionMode === Global.editPathNetworkMode
                      && mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode)
                     || mainWindow.userInteractionMode === Global.goalPoseSelectionUserInteractionMode
            onClicked: mainWindow.currentStationItem = stationItem
        }
    }
}
