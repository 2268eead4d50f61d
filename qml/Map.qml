// Placeholder of the map view: what the main window asks of it.
import QtQuick 2.15

Item {
    id: map

    function centerOnItem(item) {}
    function robotFromId(robotId) { return null }

    Component.onCompleted: mainWindow.mapItem = map
}
