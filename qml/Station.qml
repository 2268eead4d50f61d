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
// Each object an item holds makes every run of the engine's garbage collector longer, which
// visits every object of the scene, so the parts made when shown come from components the map
// view keeps for all items, and the item follows its station through connections made outside
// the engine, which go with the item, to functions that all items share (SiteItems.js): the map
// view passes a stations document on (SiteItems.refreshStation()), and the goal poses' drawing
// tells when goal poses came, went or moved (SiteItems.followDockingPose()).
import QtQuick 2.15
import "SiteItems.js" as SiteItems

Item {
    id: stationItem
    objectName: "stationItem"

    // Where the drawing begins: set with the depth (SiteItems.updateStationHeight()).
    property real tx: 0
    property real ty: -30
    property real rot: 0
    property var station: null
    property bool poseManipulationEnabled: false
    property bool stationIsCentered: false
    property int numBelts: 0

    // The map view keeps the station pictures and the components of the parts made when shown.
    readonly property Item _map: mainWindow.mapItem
    // The selected item: the map view tells the items that gain or lose the selection.
    property bool _selected: false
    // The layers of the parts, taken from the layer the item lies in when it binds
    // (SiteItems.takeLayers()).
    property Item _lineLayer: null
    property Item _labelLayer: null
    property bool _ownLayers: false
    // The docking goal pose as last looked up. It may come after the station: while the station
    // has none, it looks again whenever goal poses came (SiteItems.followDockingPose()).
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

    // 1.2 m at the scene's 100 px a metre; as deep as its belts.
    width: 120
    height: 60

    // The drawing's parts that the shared functions reach.
    property alias _drawing: stationInnerItem
    property alias _picture: stationImage
    property alias _dockingLine: dockingPoseLine
    property alias _label: stationText

    on_SelectedChanged: SiteItems.showStationSelection(stationItem)
    onPoseManipulationEnabledChanged: SiteItems.showStationManipulator(stationItem)
    onStationChanged: if (_completed) SiteItems.stationChanged(stationItem)
    Component.onCompleted: {
        _completed = true
        if (station)
            SiteItems.bindStation(stationItem)
    }

    // The parts' layers, places, sizes and texts are set when the item binds, moves and changes
    // its depth (SiteItems.js): each binding is an object that the engine's garbage collector
    // visits on every run, and these would only ever give the values set.
    //
    // From the station's position to the docking pose's, in the layers' coordinates (those of
    // the content item, as the pose layer's); shown while linked to the docking pose's item.
    PlanLine {
        id: dockingPoseLine
        objectName: "dockingPoseLine"
        visible: false
    }

    // On the middle of the drawing.
    Text {
        id: stationText
        objectName: "stationText"
        // Upright: turned against the map view.
        rotation: stationItem._map ? -stationItem._map.rotation : 0
        textFormat: Text.PlainText
    }

    // The drawing turns about its middle when centred, else about the middle of its left edge.
    Item {
        id: stationInnerItem
        objectName: "stationInnerItem"
        y: -30
        width: 120
        height: 60
        transformOrigin: Item.Left

        // Cached: the stations of a type share one decoded picture and one texture.
        Image {
            id: stationImage
            objectName: "stationImage"
            anchors.fill: parent
            fillMode: Image.Stretch
        }
    }
}
