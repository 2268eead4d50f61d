// The burst a station goes up in when it is removed: four frames, played once when started.
import QtQuick 2.15

AnimatedSprite {
    id: explosion
    objectName: "explosion"

    source: "/explosion"
    frameCount: 4
    frameDuration: 300
    loops: 1
    running: false
}
