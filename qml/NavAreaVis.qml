// The navigation-area layer: a translucent polygon per area and a disc per corner, for the
// areas of the site and for the one being drawn. Areas and corners carry the markers that an
// item exists, so building again makes only what is missing. A polygon whose area goes is kept
// hidden for the next area rather than destroyed: a canvas leaves its last texture behind in the
// renderer when it is destroyed, and the fleet master replaces its areas with every changed
// document.
import QtQuick 2.15
import ambrix.navareacontainer 1.0

Item {
    id: navAreaVis
    objectName: "navAreaVis"

    function createArea(area) {
        if (!area)
            return
        if (!area.hasUIElement)
            _showBackground(area)
        var points = area.points
        for (var i = 0; i < points.length; ++i) {
            if (points[i] && !points[i].hasUIElement)
                nodeComponent.createObject(navAreaNodeVis, {"pointData": points[i]})
        }
    }

    property var _spareBackgrounds: []

    function _showBackground(area) {
        var spare = _spareBackgrounds.pop()
        if (!spare) {
            backgroundComponent.createObject(navAreaBackgroundVis, {"areaData": area, "spares": navAreaVis})
            return
        }
        spare.parent = navAreaBackgroundVis
        spare.visible = true
        spare.areaData = area
    }

    // Called by a polygon whose area went.
    function keepSpare(background) {
        background.visible = false
        background.parent = spareBackgrounds
        _spareBackgrounds.push(background)
    }

    function createAreas() {
        var areas = NavAreaContainer.areas
        for (var i = 0; i < areas.length; ++i)
            createArea(areas[i])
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

    Connections {
        target: NavAreaContainer.newArea
        function onCountChanged() { navAreaVis.createArea(NavAreaContainer.newArea) }
    }

    Component {
        id: backgroundComponent
        NavAreaBackground {}
    }

    Component {
        id: nodeComponent
        NavAreaNode {}
    }

    Item {
        id: navAreaBackgroundVis
        objectName: "navAreaBackgroundVis"
        anchors.fill: parent
        z: 10
    }

    Item {
        id: spareBackgrounds
        objectName: "spareBackgrounds"
        visible: false
    }

    Item {
        id: navAreaNodeVis
        objectName: "navAreaNodeVis"
        anchors.fill: parent
        z: 20
    }
}
