// The navigation-area layer: a translucent polygon per area and a disc per corner, for the
// areas of the site and for the one being drawn. Areas and corners carry the markers that an
// item exists, so building again makes only what is missing. A polygon whose area goes is kept
// hidden for the next area rather than destroyed: a canvas leaves its last texture behind in the
// renderer when it is destroyed, and the fleet master replaces its areas with every changed
// document. The site's areas are made an area a slice at a time (ItemSlices.qml): a site may
// hold thousands of corners. The corners take the pointer by their part, in the path-network
// editor's pointer sub-mode, and the selected corner's glow is one item that follows it.
import QtQuick 2.15
import QtGraphicalEffects 1.15
import ambrix.navareacontainer 1.0
import "Constants.js" as Global

Item {
    id: navAreaVis
    objectName: "navAreaVis"

    // True while items of the site's areas are still to be made.
    readonly property bool pending: areaSlices.pending

    // True when it made an item.
    function createArea(area) {
        if (!area)
            return false
        var made = false
        if (!area.hasUIElement) {
            _showBackground(area)
            made = true
        }
        var points = area.points
        for (var i = 0; i < points.length; ++i) {
            if (points[i] && !points[i].hasUIElement) {
                nodeComponent.createObject(navAreaNodeVis, {"pointData": points[i]})
                made = true
            }
        }
        return made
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
        enabled: mainWindow.userInteractionMode === Global.editPathNetworkMode
                 && mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode
    }

    // The selected corner's yellow glow, over the corner as its disc's own shadow lay.
    Item {
        id: highlight
        objectName: "navAreaNodeHighlight"
        readonly property var point: mainWindow.currentNavAreaPoint
        readonly property bool _shown: point !== null && point !== undefined && areaSlices.alive(point)
                                       && point.position !== undefined
        z: 21
        width: 40
        height: 40
        visible: _shown
        x: _shown ? Global.m2px(point.position.x) - width / 2 : 0
        y: _shown ? Global.m2py(point.position.y) - height / 2 : 0

        Image {
            id: highlightDisc
            anchors.fill: parent
            // Loaded once shown: a picture loaded takes its place in the renderer's shared
            // texture, where the robots' pictures share one.
            source: highlight._shown ? "/areacorner_darkgreen" : ""
            visible: false
        }

        DropShadow {
            anchors.fill: highlightDisc
            source: highlightDisc
            samples: 16
            radius: 12
            spread: 0.5
            color: "yellow"
        }
    }
}
