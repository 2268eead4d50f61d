// The navigation-area layer: a translucent polygon per area and a disc per corner, for the
// areas of the site and for the one being drawn. Areas and corners carry the markers that an
// item exists, so building again makes only what is missing.
import QtQuick 2.15
import ambrix.navareacontainer 1.0

Item {
    id: navAreaVis
    objectName: "navAreaVis"

    function createArea(area) {
        if (!area)
            return
        if (!area.hasUIElement)
            backgroundComponent.createObject(navAreaBackgroundVis, {"areaData": area})
        var points = area.points
        for (var i = 0; i < points.length; ++i) {
            if (points[i] && !points[i].hasUIElement)
                nodeComponent.createObject(navAreaNodeVis, {"pointData": points[i]})
        }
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
        id: navAreaNodeVis
        objectName: "navAreaNodeVis"
        anchors.fill: parent
        z: 20
    }
}
