// A navigation area as a translucent dark polygon with a darker outline. It is drawn as
// geometry, triangles through its corners, so that it costs by its corners whatever its size:
// an image of the area's size (a canvas, or a layer) costs by its area, and a site's areas of
// twenty metres took gigabytes. Fill and outline are drawn apart, each translucent, so the
// outline's inner half, where it lies over the fill, shows darker; the polygon fills by the
// non-zero winding rule, so a concave or self-crossing area fills as it always did. An area of
// fewer than three corners shows nothing.
import QtQuick 2.15
import QtQuick.Shapes 1.15

Shape {
    id: navAreaBackground
    objectName: "navAreaBackground"

    property var areaData: null
    // The item that draws the areas' corners, which gives the outline in scene pixels: a
    // script's walk over the corners made a wrapper of the engine's for each.
    property var outlines: null
    property bool _completed: false

    function updateArea() {
        outline.path = outlines ? outlines.outline(areaData) : []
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
