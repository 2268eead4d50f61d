// A robot's camera image beside it: its top-left corner on the robot's position, upright on
// screen however the map turns.
import QtQuick 2.15

Image {
    id: cameraImage
    objectName: "cameraImage"

    property var robotData: null

    width: 320
    height: 240
    cache: false
    source: robotData ? "image://CameraImageProvider/" + robotData.id : ""
    transform: Rotation { angle: -map.rotation }

    Connections {
        target: cameraImage.robotData
        function onImage0Changed() {
            var kept = cameraImage.source
            cameraImage.source = ""
            cameraImage.source = kept
        }
    }
}
