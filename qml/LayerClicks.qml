// Clicks on the items of a layer of thousands of site items (goal poses, stations): one mouse
// area over the layer finds the topmost item under the pointer (Utils.itemAt()) and lets a press
// on none go through to what lies below, rather than a mouse area in each item, whose objects
// the script engine's collector would visit on every run. Enabled in the modes in which the
// items are clicked: enabling the layer itself would visit every item.
import QtQuick 2.15
import ambrix.utils 1.0
import "Constants.js" as Global

MouseArea {
    id: clicks

    // The layer whose items are clicked, in the coordinates of this area's parent.
    property Item itemLayer: null
    // The item's part that is hit as drawn, or "" for the square reaching `half` each way from
    // the item's position.
    property string part: ""
    property real half: 0

    signal itemClicked(Item item)

    // The layers have no size of their own: the area reaches 500 km from the map's origin
    // each way.
    x: -5e7
    y: -5e7
    width: 1e8
    height: 1e8

    property Item _pressed: null
    onPressed: function (mouse) {
        _pressed = Utils.itemAt(itemLayer, x + mouse.x, y + mouse.y, part, half)
        mouse.accepted = _pressed !== null
    }
    onClicked: {
        if (_pressed && Global.alive(_pressed))
            clicks.itemClicked(_pressed)
    }
}
