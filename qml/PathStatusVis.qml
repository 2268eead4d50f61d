// The path-status layer: the status points of the fleet's path layout with their ids, drawn by
// one item (PathStatusItem), which follows the layout and the status documents itself. A layout
// has up to 16 384 points; an item per point held the window while thousands of them were made,
// recoloured or replaced.
import QtQuick 2.15
import ambrix.pathstatus 1.0
import "Constants.js" as Global

Item {
    id: pathStatusVis
    objectName: "pathStatusVis"

    // True while a change is not yet built into the next frame.
    readonly property bool pending: painter.pending

    PathStatusItem {
        id: painter
        objectName: "pathStatusPainter"
        anchors.fill: parent
        status: PathStatus
        pixelsPerMetre: Global.sceneScale
        idsShown: mainWindow.pathStatusNodeIdNumberVisible
        idRotation: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
    }
}
