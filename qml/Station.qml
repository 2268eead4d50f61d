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
//
// Each object an item holds makes every run of the engine's garbage collector longer (see
// GoalPose.qml), so the parts made when shown come from components the map view keeps for all
// items, and the item follows its station through connections made outside the engine, which
// go with the item, to functions that all items share (SiteItems.js): the map view passes a
// stations document on
// (SiteItems.refreshStation()), and a docking goal pose's item tells the station when it goes.
import QtQuick 2.15
import "SiteItems.js" as SiteItems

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

    // The map view keeps the station pictures and the components of the parts made when shown.
    readonly property Item _map: mainWindow.mapItem
    readonly property real _upright: _map ? -_map.rotation : 0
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
    readonly property bool _iconsReady: _map ? _map.stationIconsReady : false
    // The docking goal pose as last looked up. Its item may be made after this one's: while
    // the station has no docking goal-pose item, it looks again once the goal poses of a
    // document have their items (SiteItems.findDockingPose()).
    property var _dockingPose: null
    // What the item shows, so that a stations document that changes nothing of it costs a
    // comparison.
    property string _shownType: ""
    property int _shownDockingPoseId: -1
    property bool _completed: false
    // The station went and the item answered it (SiteItems.dropStation()).
    property bool _gone: false
    // The parts made when shown: the selection marker and the manipulator while selected, the
    // explosion when the station goes.
    property Item _selection: null
    property Item _manipulator: null
    property Item _explosion: null

    // 1.2 m at the scene's 100 px a metre.
    width: 120
    height: width / 2

    // The drawing's parts that the shared functions reach.
    property alias _drawing: stationInnerItem
    property alias _picture: stationImage
    property alias _dockingLine: dockingPoseLine
    property alias _label: stationText

    function updatePosition() {
        SiteItems.placeStation(stationItem)
    }

    function updateHeight() {
        SiteItems.updateStationHeight(stationItem)
    }

    function updateGoalPoseItem() {
        SiteItems.updateDockingLink(stationItem)
    }

    function updatePicture() {
        SiteItems.updateStationPicture(stationItem)
    }

    on_IconsReadyChanged: SiteItems.updateStationPicture(stationItem)
    on_SelectedChanged: SiteItems.showStationSelection(stationItem)
    onPoseManipulationEnabledChanged: SiteItems.showStationManipulator(stationItem)
    onStationChanged: if (_completed) SiteItems.stationChanged(stationItem)
    Component.onCompleted: {
        _completed = true
        if (station)
            SiteItems.bindStation(stationItem)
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

        // Enabled with the map view's layer of stations, in the modes in which a station is
        // clicked.
        MouseArea {
            objectName: "stationMouseArea"
            width: stationItem.width
            height: stationItem.height
            onClicked: mainWindow.currentStationItem = stationItem
        }
    }
}
