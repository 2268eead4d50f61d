// The yellow glow of the selected node of the path network or corner of an area: a disc of
// the point's picture with a shadow, over the point, drawn once for the selection rather than
// a shadow on every disc (a shader effect each).
import QtQuick 2.15
import QtGraphicalEffects 1.15
import "Constants.js" as Global

Item {
    id: glow

    // The selected point (a path node or an area corner), or null.
    property var point: null
    // The point's disc, as its layer draws it.
    property string picture: ""

    readonly property bool _shown: Global.alive(point) && point.position !== undefined
    visible: _shown
    x: _shown ? Global.m2px(point.position.x) - width / 2 : 0
    y: _shown ? Global.m2py(point.position.y) - height / 2 : 0

    Image {
        id: disc
        anchors.fill: parent
        // Loaded once shown: a picture loaded takes its place in the renderer's shared texture,
        // where the robots' pictures share one.
        source: glow._shown ? glow.picture : ""
        visible: false
    }

    DropShadow {
        anchors.fill: disc
        source: disc
        samples: 16
        radius: 12
        spread: 0.5
        color: "yellow"
    }
}
