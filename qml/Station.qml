// The station the operator handles: the selected one (the main window's currentStationItem).
// The map view makes it when a station is clicked; every station is drawn by the station
// layer's one item (StationsItem), and this item adds what the operator handles: the selection
// marker in the middle of the station's drawing, over the stations' pictures and under their
// ids, and the pose manipulator above the ids, which the station toolbar turns on and off. It
// lies on the station's position and follows it; its drawing is the one the station layer
// draws, turned about the position.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: stationItem
    objectName: "stationItem"

    property var station: null
    // The station layer's drawing item, which says how the station is drawn.
    property Item painter: null
    property bool poseManipulationEnabled: false
    // Where the manipulator lies: above the stations' ids.
    property Item manipulatorLayer: null

    // The station's drawing about its position, before the turn, as the painter last drew it.
    property rect _drawing: Qt.rect(0, 0, 0, 0)
    function _follow() {
        if (painter && station)
            _drawing = painter.drawingOf(station)
    }
    Component.onCompleted: _follow()
    onStationChanged: _follow()

    x: station ? Global.m2px(station.x) : 0
    y: station ? Global.m2py(station.y) : 0

    Connections {
        target: stationItem.painter
        function onDrawn() { stationItem._follow() }
    }
    // A station is deleted as it goes: its selection goes with it (the map view lets go).
    Connections {
        target: stationItem.station
        function onRemoved() { stationItem.station = null }
    }

    // Turned about the station's position, as the drawing.
    Item {
        rotation: stationItem.station ? Global.rot2scene(stationItem.station.phi) : 0

        Item {
            id: stationInnerItem
            objectName: "stationInnerItem"
            x: stationItem._drawing.x
            y: stationItem._drawing.y
            width: stationItem._drawing.width
            height: stationItem._drawing.height

            Image {
                objectName: "poseSelection"
                visible: stationItem.station !== null
                anchors.centerIn: parent
                width: 100
                height: 100
                source: "/poseselector"
                fillMode: Image.PreserveAspectFit
                opacity: 0.5
            }
        }
    }

    Loader {
        active: stationItem.poseManipulationEnabled && stationItem.station !== null
        parent: stationItem.manipulatorLayer ? stationItem.manipulatorLayer : stationItem
        x: (parent === stationItem ? 0 : stationItem.x) - 100
        y: (parent === stationItem ? 0 : stationItem.y) - 100
        sourceComponent: PoseManipulator {
            pose: stationItem.station ? stationItem.station.pose : null
        }
    }
}
