// The frame that every item showing an animated picture shows now. The picture's frames lie
// side by side in one strip; an item shows the current one as an Image of the strip with
// `sourceClipRect: frames.frame`. So all items share one decoded image and one texture per
// frame, and the frames of all of them change together, on the tick of the clock the map view
// keeps for all its animated pictures. (An animated sprite assembles an image and a texture of
// its own for every item, about a megabyte each.)
//
// Not shown itself: it holds the strip only to learn its size.
import QtQuick 2.15

Image {
    id: frames

    property int frameCount: 1
    // The clock's ticks so far: the frames loop, one a tick.
    property int tick: 0
    readonly property int current: frameCount > 0 ? tick % frameCount : 0
    readonly property rect frame: Qt.rect(current * _width, 0, _width, sourceSize.height)

    readonly property int _width: frameCount > 0 ? Math.floor(sourceSize.width / frameCount) : 0

    visible: false
}
