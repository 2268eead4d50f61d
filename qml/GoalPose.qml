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
//
// Every object of the document is an object the engine's garbage collector visits on each of
// its runs, and it runs every few hundred milliseconds while a document's items are made: with
// thousands of items, each object an item holds makes every run of the collector longer (and
// costs memory). So the item holds three: the marker, the id and itself. The
// parts it shows only now and then are made when shown (ItemParts.js), its parts are placed by
// their position rather than by a transform object each, the map view tells it when it gains
// or loses the selection, and it follows its goal pose through connections made outside the
// engine (ItemLinks), which go with the item, to functions that all items share
// (SiteItems.js).
//
// A document may take thousands of goal poses away in one turn, so an item answers nothing of
// its goal pose's going (nor of its deletion a few turns later): nothing it shows depends on
// the goal pose itself, and the map view hides the items whose goal pose went on the turns
// after the container's count changed (the selected one at once), binds
// them to the new goal poses of the document (SiteItems.rebindGoalPose()) and destroys those
// left over a few at a time (SiteItems.dropGoalPose()). Nor is an item clicked itself: one
// mouse area of the map view over the layer, enabled in the modes in which a goal pose is
// clicked, finds the item under the pointer.
import QtQuick 2.15
import "Constants.js" as Global
import "SiteItems.js" as SiteItems

Item {
    id: goalposeItem
    objectName: "goalposeItem"

    // Half the item's size, where its drawings begin.
    readonly property real tx: -40
    readonly property real ty: -40
    property real rot: 0
    property var goalPose: null
    property bool poseManipulationEnabled: false
    property var stationItem: null

    // The map view keeps the frames of the animated pictures and the components of the parts
    // made when shown.
    readonly property Item _map: mainWindow.mapItem
    // The selected item: the map view tells the items that gain or lose the selection.
    property bool _selected: false
    // The layers of the parts, taken from the layer the item lies in when it binds
    // (SiteItems.takeLayers()).
    property Item _symbolLayer: null
    property Item _labelLayer: null
    property bool _ownLayers: false
    // The goal pose's id as bound: the id shown and the group of the marker's frame.
    property int _number: 0
    // The goal pose went and the item is hidden, waiting for its destruction.
    property bool _dropped: false
    // The parts made when shown: the selection marker and the manipulator while selected, the
    // symbol of a parking or charging place (of the type in _symbolType, -1 before the first).
    property Item _selection: null
    property Item _manipulator: null
    property Item _symbol: null
    property int _symbolType: -1

    // 0.8 m at the scene's 100 px a metre.
    width: 80
    height: 80

    // The parts that the shared functions reach.
    property alias _marker: goalPoseImage
    property alias _label: goalPoseText

    // Only the selected item can have its manipulator on (the goal-pose toolbar toggles it),
    // so it is enough that the items that gain or lose the selection follow it. The pose can
    // be moved by hand only in the editor, whose accept sends it to the fleet master;
    // elsewhere the map shows only what the fleet master has.
    on_SelectedChanged: {
        SiteItems.showGoalPoseSelection(goalposeItem)
        poseManipulationEnabled = _selected && mainWindow.userInteractionMode === Global.editPathNetworkMode
    }
    onPoseManipulationEnabledChanged: SiteItems.showGoalPoseManipulator(goalposeItem)
    Component.onCompleted: SiteItems.bindGoalPose(goalposeItem)

    // The whole strip of the marker's frames, of which the picture, a frame wide and unscaled
    // (Image.Pad), draws the frame its alignment gives; scaled down to the item's size about
    // the item's position. A frame change of a quarter of a site's goal poses at once then
    // moves the part of the strip each draws, where a change of each one's clip rectangle
    // would load its picture again and make a rectangle of the script engine.
    //
    // Its size, place and heading are set when the item binds and moves (SiteItems.js), as are
    // the id's text, layer and place: each binding is an object that the engine's garbage
    // collector visits on every run, and these would only ever give the values set.
    Image {
        id: goalPoseImage
        objectName: "goalPoseImage"
        fillMode: Image.Pad
        verticalAlignment: Image.AlignTop
        horizontalAlignment: goalposeItem._map ? goalposeItem._map.goalPoseFrameAlignment(goalposeItem._number)
                                               : Image.AlignLeft
    }

    Text {
        id: goalPoseText
        objectName: "goalPoseText"
        // Upright: turned against the map view.
        rotation: goalposeItem._map ? -goalposeItem._map.rotation : 0
        textFormat: Text.PlainText
    }
}
