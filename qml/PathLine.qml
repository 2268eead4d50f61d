// A segment of a path between two neighbouring nodes: a band with direction arrows by the path's
// type and half-disc ends, as thick as the path's corridor while corridors are shown. In the
// editor a handle on its upper edge widens or narrows the corridor (PathCorridorHandle.qml, given
// by the layer, which lies apart in the layer and goes with the segment). The segment goes when
// either node goes; when its start node goes, its end node is marked free of a segment so that
// the next build draws one to it from its new predecessor.
import QtQuick 2.15
import ambrix.path 1.0
import "Constants.js" as Global

Rectangle {
    id: pathLine
    objectName: "line"

    property var n0: null
    property var n1: null
    property var path: null
    property Item handle: null
    property real tx: -width / 2
    property real ty: -height / 2

    // The path of the selected node: the layer marks it.
    readonly property bool _onCurrentPath: path ? path.selected : false
    property bool _completed: false
    readonly property color bandColor: _onCurrentPath ? "aqua" : "lightblue"

    opacity: 0.5
    // The band below is what shows: one rounded rectangle holds the segment and its half-disc
    // ends, so no end is drawn twice over the band where the segment is translucent.
    color: "transparent"
    z: _onCurrentPath ? 10 : 1
    transform: Translate { x: pathLine.tx; y: pathLine.ty }

    function updateLine() {
        if (!n0 || !n1 || !path)
            return
        var x0 = Global.m2px(n0.position.x)
        var y0 = Global.m2py(n0.position.y)
        var dx = Global.m2px(n1.position.x) - x0
        var dy = Global.m2py(n1.position.y) - y0
        width = Math.sqrt(dx * dx + dy * dy)
        height = mainWindow.showPathCorridor ? Global.m2px(path.corridorWidth) : 20
        x = x0 + dx / 2
        y = y0 + dy / 2
        rotation = Math.atan2(dy, dx) * 180 / Math.PI
    }

    function updateArrows() {
        if (!n0 || !n1 || !path)
            return
        arrowImage.mirror = false
        var reversed = n0.id > n1.id
        if (path.pathType === ZELPath.PathType_OneWay) {
            arrowImage.source = "/oneway"
            arrowImage.mirror = reversed
        } else if (path.pathType === ZELPath.PathType_TwoWay) {
            arrowImage.source = "/twoway"
        } else if (path.pathType === ZELPath.PathType_OneWayExpress) {
            arrowImage.source = "/onewayexpress"
            arrowImage.mirror = reversed
        }
    }

    function _refresh() {
        updateLine()
        updateArrows()
    }

    onN0Changed: {
        path = n0 ? n0.path : null
        if (_completed)
            _refresh()
    }
    Component.onDestruction: {
        if (handle)
            handle.destroy()
    }
    onN1Changed: {
        if (n1)
            n1.hasLineElement = true
        if (_completed)
            _refresh()
    }
    Component.onCompleted: {
        _completed = true
        if (n1)
            n1.hasLineElement = true
        _refresh()
    }

    Connections {
        target: pathLine.n0
        function onPositionChanged() { pathLine.updateLine() }
        function onCorridorWidthChanged() { pathLine.updateLine() }
        function onIdChanged() { pathLine.updateArrows() }
        function onRemoved() {
            if (pathLine.n1)
                pathLine.n1.hasLineElement = false
            pathLine.destroy()
        }
    }
    Connections {
        target: pathLine.n1
        function onPositionChanged() { pathLine.updateLine() }
        function onIdChanged() { pathLine.updateArrows() }
        function onRemoved() { pathLine.destroy() }
    }
    Connections {
        target: pathLine.path
        function onPathTypeChanged() { pathLine.updateArrows() }
        function onCorridorWidthChanged() { pathLine.updateLine() }
    }
    Connections {
        target: mainWindow
        function onShowPathCorridorChanged() { pathLine.updateLine() }
    }

    // The band with its half-disc ends, a corridor's width wide: reaching half its height past
    // either end of the segment.
    Rectangle {
        id: band
        objectName: "band"
        x: -height / 2
        width: pathLine.width + height
        height: pathLine.height
        radius: height / 2
        color: pathLine.bandColor
        antialiasing: true
    }

    Image {
        id: arrowImage
        objectName: "arrowImage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        height: mainWindow.showPathCorridor ? 80 : 20
        clip: true
        fillMode: Image.TileHorizontally
    }
}
