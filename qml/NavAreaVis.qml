// The navigation-area layer: a translucent polygon per area, for the areas of the site and for
// the one being drawn, and their corners' discs, which one item draws (NavAreaCornersItem): a
// site may hold thousands of corners. Areas carry the marker that their polygon exists, so
// building again makes only what is missing; a polygon goes with its area. The site's polygons
// are made a slice at a time (ItemSlices.qml). In the path-network editor's pointer sub-mode
// one mouse area over the corners finds the one under the pointer and drags it; the selected
// corner's glow is one item that follows it.
import QtQuick 2.15
import ambrix.navareacontainer 1.0
import "Constants.js" as Global

Item {
    id: navAreaVis
    objectName: "navAreaVis"

    // True while items of the site's areas are still to be made or their corners drawn.
    readonly property bool pending: areaSlices.pending || corners.pending

    // True when it made an item.
    function createArea(area) {
        if (!area)
            return false
        if (area.hasUIElement)
            return false
        backgroundComponent.createObject(navAreaBackgroundVis, {"areaData": area, "outlines": corners})
        return true
    }

    function createAreas() {
        areaSlices.request()
    }

    ItemSlices {
        id: areaSlices
        objectName: "areaSlices"
        fetch: function () { return NavAreaContainer.areas }
        make: navAreaVis.createArea
    }

    Component.onCompleted: {
        createAreas()
        createArea(NavAreaContainer.newArea)
    }

    Connections {
        target: NavAreaContainer
        function onAreasChanged() { navAreaVis.createAreas() }
        function onNewAreaChanged() { navAreaVis.createArea(NavAreaContainer.newArea) }
    }

    Component {
        id: backgroundComponent
        NavAreaBackground {}
    }

    Item {
        id: navAreaBackgroundVis
        objectName: "navAreaBackgroundVis"
        anchors.fill: parent
        z: 10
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
    MouseArea {
        id: dragArea
        objectName: "navAreaMouseArea"
        // Over the corners only: the layer itself has no size.
        x: corners.pointerBounds.x
        y: corners.pointerBounds.y
        width: corners.pointerBounds.width
        height: corners.pointerBounds.height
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
