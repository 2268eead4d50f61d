// Placeholder of the station item: binds to its station and goes with it.
import QtQuick 2.15

Item {
    id: stationItem

    property var station: null

    Component.onCompleted: if (station) station.hasUIElement = true
    Connections {
        target: stationItem.station
        function onRemoved() { stationItem.destroy() }
    }
}
