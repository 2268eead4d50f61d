// The click area of a layer whose objects one item draws: it covers what the window can show of
// the layer (shownArea, in the layer's coordinates) while the item draws anything that takes the
// pointer (drawn, its pointer bounds, not empty), and has no size otherwise. Not the drawing's
// bounds: one object of a peer's far off stretches them to 1e19 px and beyond, where the
// pointer's position within them is lost to rounding. A handler asks the item at
// x + mouse.x, y + mouse.y.
import QtQuick 2.15

MouseArea {
    property rect shownArea: Qt.rect(0, 0, 0, 0)
    property rect drawn: Qt.rect(0, 0, 0, 0)

    readonly property bool _any: drawn.width > 0
    x: shownArea.x
    y: shownArea.y
    width: _any ? shownArea.width : 0
    height: _any ? shownArea.height : 0
}
