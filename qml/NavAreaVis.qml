// The navigation-area layer: the polygons of the areas, of the site's and of the one being
// drawn, as one item (NavAreaPolygonsItem), and their corners' discs as another
// (NavAreaCornersItem): a site may hold hundreds of areas and thousands of corners. In the
// path-network editor's pointer sub-mode one mouse area over the corners finds the one under
// the pointer and drags it; the selected corner's glow is one item that follows it.
import QtQuick 2.15
import ambrix.navareacontainer 1.0
import "Constants.js" as Global

Item {
    id: navAreaVis
    objectName: "navAreaVis"

    // What the window can show of the layer, in its coordinates (the map view's): the mouse
    // area covers it while any corner is shown.
    property rect shownArea: Qt.rect(0, 0, 0, 0)

    // True while a change of the areas is not yet built into the next frame.
    readonly property bool pending: polygons.pending || corners.pending

    NavAreaPolygonsItem {
        id: polygons
        objectName: "navAreaPolygonsPainter"
        anchors.fill: parent
        z: 10
        areas: NavAreaContainer
        pixelsPerMetre: Global.sceneScale
    }

    NavAreaCornersItem {
        id: corners
        objectName: "navAreaCornersPainter"
        anchors.fill: parent
        z: 20
        areas: NavAreaContainer
        pixelsPerMetre: Global.sceneScale
        idRotation: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
        currentCorner: mainWindow.currentNavAreaPoint ? mainWindow.currentNavAreaPoint : null
    }

    // A press on a corner selects it, and a drag beyond 5 cm moves it. A press elsewhere goes
    // through to what lies below.
    // Over what the window shows, while corners are drawn: the layer itself has no size.
    LayerClickArea {
        id: dragArea
        objectName: "navAreaMouseArea"
        drawn: corners.pointerBounds
        shownArea: navAreaVis.shownArea
        z: 20
        enabled: mainWindow.userInteractionMode === Global.editPathNetworkMode
                 && mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode
        preventStealing: true

        property var corner: null
        property point start
        property point cornerStart
        property bool moving: false

        // In the layer's coordinates.
        function _at(mouse) { return Qt.point(mouse.x + x, mouse.y + y) }

        onPressed: {
            var p = _at(mouse)
            corner = corners.cornerAt(p.x, p.y)
            if (!corner) {
                mouse.accepted = false
                return
            }
            start = p
            moving = false
            cornerStart = corner.position
            mainWindow.currentNavAreaPoint = corner
        }
        onPositionChanged: {
            if (!Global.alive(corner))
                return
            var p = _at(mouse)
            var dx = Global.p2mx(p.x - start.x)
            var dy = Global.p2my(p.y - start.y)
            if (!moving && Math.sqrt(dx * dx + dy * dy) > 0.05)
                moving = true
            if (moving)
                corner.position = Qt.point(cornerStart.x + dx, cornerStart.y + dy)
        }
        onReleased: corner = null
        onCanceled: corner = null
    }

    // The selected corner's yellow glow.
    SelectionGlow {
        objectName: "navAreaNodeHighlight"
        z: 21
        width: 40
        height: 40
        point: mainWindow.currentNavAreaPoint
        picture: "/areacorner_darkgreen"
    }
}
