// A navigation area as a translucent dark polygon with a darker outline, drawn over the bounding
// box of its corners. An area of fewer than three corners shows nothing.
import QtQuick 2.15
import "Constants.js" as Global

Canvas {
    id: navAreaBackground
    objectName: "navAreaBackground"

    property var areaData: null
    // The layer that keeps this polygon for its next area once its area goes; without one it
    // is destroyed.
    property var spares: null
    property bool _completed: false
    // Canvas pixels per scene pixel: a canvas holds an image of its size, so a large area (the
    // fleet master's) is painted at a lower resolution rather than into a huge image.
    readonly property int _maxSide: 2048
    property real _resolution: 1

    opacity: 0.3
    transformOrigin: Item.TopLeft
    scale: 1 / _resolution

    function _corners() {
        var points = areaData ? areaData.points : []
        var corners = []
        for (var i = 0; i < points.length; ++i) {
            if (points[i])
                corners.push(Qt.point(Global.m2px(points[i].position.x), Global.m2py(points[i].position.y)))
        }
        return corners
    }

    function updateArea() {
        x = 0
        y = 0
        width = 0
        height = 0
        var corners = _corners()
        if (corners.length > 2) {
            var left = corners[0].x, right = left, top = corners[0].y, bottom = top
            for (var i = 1; i < corners.length; ++i) {
                left = Math.min(left, corners[i].x)
                right = Math.max(right, corners[i].x)
                top = Math.min(top, corners[i].y)
                bottom = Math.max(bottom, corners[i].y)
            }
            x = left
            y = top
            _resolution = Math.min(1, _maxSide / Math.max(right - left, bottom - top))
            width = (right - left) * _resolution
            height = (bottom - top) * _resolution
        }
        requestPaint()
    }

    function _bind() {
        if (!areaData) {
            if (spares)
                spares.keepSpare(navAreaBackground)
            else
                navAreaBackground.destroy()
            return
        }
        areaData.hasUIElement = true
        updateArea()
    }

    onAreaDataChanged: if (_completed) _bind()
    Component.onCompleted: {
        _completed = true
        if (areaData)
            _bind()
    }

    Connections {
        target: navAreaBackground.areaData
        function onRemoved() { navAreaBackground.areaData = null }
        function onPointsChanged() { navAreaBackground.updateArea() }
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        ctx.clearRect(0, 0, width, height)
        ctx.fillStyle = "black"
        ctx.strokeStyle = "black"
        ctx.lineCap = "square"
        ctx.lineWidth = 5 * _resolution
        var corners = _corners()
        if (corners.length <= 2)
            return
        ctx.beginPath()
        for (var i = 0; i < corners.length; ++i) {
            var cx = (corners[i].x - x) * _resolution
            var cy = (corners[i].y - y) * _resolution
            if (i === 0)
                ctx.moveTo(cx, cy)
            else
                ctx.lineTo(cx, cy)
        }
        ctx.closePath()
        ctx.fill()
        ctx.stroke()
    }
}
