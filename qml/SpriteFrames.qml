// The frame that the items showing an animated picture show now. The picture's frames lie
// side by side in one strip; an item shows its frame as an Image of the strip with
// `sourceClipRect: frames.frameOf(n)`, n being a number of the item's own (its object's id).
// So all items share one decoded image and one texture per frame. (An animated sprite
// assembles an image and a texture of its own for every item, about a megabyte each.)
//
// The items fall into `phases` groups by their number, and the clock the map view keeps for
// all its animated pictures ticks `phases` times a frame: each tick moves one group on to its
// next frame. A frame change of thousands of items, a binding each and a node the renderer
// takes anew, then costs a few turns and drawn scenes of a share of them each, instead of one
// long turn that holds the window every time the frame changes.
//
// Not shown itself: it holds the strip only to learn its size.
import QtQuick 2.15

Image {
    id: frames

    property int frameCount: 1
    // The clock's ticks so far.
    property int tick: 0
    readonly property int phases: 4
    // The frame of the items of group 0 (those whose number is a multiple of `phases`).
    readonly property rect frame: _clip(_frame0)

    // The frame of the items whose number is n.
    function frameOf(n) {
        switch (n % phases) {
        case 1: return _clip(_frame1)
        case 2: return _clip(_frame2)
        case 3: return _clip(_frame3)
        default: return _clip(_frame0)
        }
    }

    readonly property int _width: frameCount > 0 ? Math.floor(sourceSize.width / frameCount) : 0
    // Each group's frame, looping.
    property int _frame0: 0
    property int _frame1: 0
    property int _frame2: 0
    property int _frame3: 0

    function _clip(index) {
        return Qt.rect(index * _width, 0, _width, sourceSize.height)
    }

    onTickChanged: {
        switch (tick % phases) {
        case 1: _frame1 = (_frame1 + 1) % frameCount; break
        case 2: _frame2 = (_frame2 + 1) % frameCount; break
        case 3: _frame3 = (_frame3 + 1) % frameCount; break
        default: _frame0 = (_frame0 + 1) % frameCount; break
        }
    }

    visible: false
}
