// A segment of a path between two neighbouring nodes: a band with half-disc ends, as thick as
// the path's corridor while corridors are shown, under direction arrows by the path's type. The
// layer gives it its arrows (PathArrows.qml) and, in the editor, a handle on its upper edge that
// widens or narrows the corridor (PathCorridorHandle.qml): each lies in a part of the layer of
// its own and goes with the segment. So the bands of all segments follow one another in the
// renderer's list, as do the arrows, and each kind draws as one batch instead of one draw per
// segment. The segment goes when either node goes; when its start node goes, its end node is
// marked free of a segment so that the next build draws one to it from its new predecessor.
import QtQuick 2.15
import "Constants.js" as Global

BorderImage {
    id: pathLine
    objectName: "line"

    property var n0: null
    property var n1: null
    // The path of n0.
    readonly property var path: n0 ? n0.path : null
    property Item arrows: null
    property Item handle: null
    // Drawn as thick as the path's corridor: the main window's setting, which the layer hands
    // to its segments a slice at a time.
    property bool corridorShown: false

    // The segment in scene pixels, from n0 to n1, and its thickness.
    readonly property real x0: n0 ? Global.m2px(n0.position.x) : 0
    readonly property real y0: n0 ? Global.m2py(n0.position.y) : 0
    readonly property real x1: n1 ? Global.m2px(n1.position.x) : 0
    readonly property real y1: n1 ? Global.m2py(n1.position.y) : 0
    readonly property real length: Math.sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0))
    readonly property real thickness: corridorShown && path ? Global.m2px(path.corridorWidth) : 20
    readonly property real midX: (x0 + x1) / 2
    readonly property real midY: (y0 + y1) / 2

    // The path of the selected node: the layer marks it.
    readonly property bool _onCurrentPath: path ? path.selected : false

    // The band reaches half its thickness past either end of the segment, turned about its
    // middle, which is the segment's. Its picture (one of two shared textures) is 64 px high
    // with half-disc ends of 32 px: drawn 64 px high and scaled to the thickness, its ends stay
    // half discs. A picture costs the renderer a few corners where a rounded rectangle of a
    // corridor's thickness costs hundreds.
    readonly property real _scale: thickness / 64
    x: midX - width / 2
    y: midY - height / 2
    width: (length + thickness) / _scale
    height: 64
    scale: _scale
    rotation: Math.atan2(y1 - y0, x1 - x0) * 180 / Math.PI
    opacity: 0.5
    border.left: 32
    border.right: 32
    source: _onCurrentPath ? "/pathband_aqua" : "/pathband_lightblue"
    z: _onCurrentPath ? 10 : 1

    onN1Changed: {
        if (n1)
            n1.hasLineElement = true
    }
    Component.onCompleted: {
        if (n1)
            n1.hasLineElement = true
    }
    Component.onDestruction: {
        if (arrows)
            arrows.destroy()
        if (handle)
            handle.destroy()
    }

    Connections {
        target: pathLine.n0
        function onRemoved() {
            if (pathLine.n1)
                pathLine.n1.hasLineElement = false
            pathLine.destroy()
        }
    }
    Connections {
        target: pathLine.n1
        function onRemoved() { pathLine.destroy() }
    }
}
