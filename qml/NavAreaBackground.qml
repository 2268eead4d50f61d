// A navigation area as a translucent dark polygon with a darker outline. It is drawn as
// geometry, triangles through its corners, so that it costs by its corners whatever its size:
// an image of the area's size (a canvas, or a layer) costs by its area, and a site's areas of
// twenty metres took gigabytes. Fill and outline are drawn apart, each translucent, so the
// outline's inner half, where it lies over the fill, shows darker; the polygon fills by the
// non-zero winding rule, so a concave or self-crossing area fills as it always did. An area of
// fewer than three corners shows nothing.
import QtQuick 2.15
import QtQuick.Shapes 1.15
import "Constants.js" as Global

Shape {
    id: navAreaBackground
    objectName: "navAreaBackground"

    property var areaData: null
    property bool _completed: false

    function updateArea() {
        var points = areaData ? areaData.points : []
        var corners = []
        for (var i = 0; i < points.length; ++i) {
            if (points[i])
                corners.push(Qt.point(Global.m2px(points[i].position.x), Global.m2py(points[i].position.y)))
        }
        // Back to the first corner: a line that ends where it began is stroked as a closed
        // outline, with a join there as at every corner, not with two caps.
        if (corners.length > 2)
            corners.push(corners[0])
        else
            corners = []
        outline.path = corners
    }

    function _bind() {
        if (!areaData) {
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

    ShapePath {
        fillColor: Qt.rgba(0, 0, 0, 0.3)
        strokeColor: Qt.rgba(0, 0, 0, 0.3)
        strokeWidth: 5
        fillRule: ShapePath.WindingFill
        capStyle: ShapePath.SquareCap
        joinStyle: ShapePath.MiterJoin
        // As a canvas joins its lines.
        miterLimit: 10

        PathPolyline {
            id: outline
        }
    }
}
