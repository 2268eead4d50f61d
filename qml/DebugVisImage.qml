// An image drawing, one image pixel per centimetre, its top-left corner at the drawing's
// position.
import QtQuick 2.15
import "Constants.js" as Global

Image {
    id: debugVisImage
    objectName: "debugVisImage"

    property var debugImageData: null

    width: 100
    height: 100
    opacity: 1
    cache: false

    function update() {
        var d = debugImageData
        if (!d)
            return
        z = d.z
        x = Global.m2px(d.x)
        y = Global.m2py(d.y)
        width = d.width
        height = d.height
        opacity = d.opacity
        source = ""
        // The key is the sender's text: encoded, so that the provider gets it exactly.
        source = "image://DebugObjectsImageProvider/" + d.robotId + ":" + encodeURIComponent(d.key)
    }

    Component.onCompleted: update()
    Connections {
        target: debugVisImage.debugImageData
        function onDataChanged() { debugVisImage.update() }
        function onRemoved() { debugVisImage.destroy() }
    }
}
