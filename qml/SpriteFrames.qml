// The frame that every item showing an animated picture shows now. The picture's frames lie
// side by side in one strip; an item shows the current one as an Image of the strip with
// `sourceClipRect: frames.frame`. So all items share one decoded image and one texture per
// frame, and the frames of all of them change together on this one clock. (An animated
// sprite assembles an image and a texture of its own for every item, about a megabyte each.)
//
// Not shown itself: it holds the strip only to learn its size.
import QtQuick 2.15

Image {
    id: frames

    property int frameCount: 1
    // Milliseconds a frame is shown; the frames loop while `running`.
    property int frameDuration: 1000
    property bool running: false
    property int current: 0
    readonly property rect frame: Qt.rect(current * _width, 0, _width, sourceSize.height)

    readonly property int _width: frameCount > 0 ? Math.floor(sourceSize.width / frameCount) : 0

    visible: false

    Timer {
        interval: frames.frameDuration
        repeat: true
        running: frames.running && frames.frameCount > 1
        onTriggered: frames.current = (frames.current + 1) % frames.frameCount
    }
}
