// The path-status layer: one item per status point of the fleet's path layout. A new layout
// first removes every old point (their items go with them), then brings the new ones, whose
// items are made a slice of a turn at a time: a layout has thousands of points.
import QtQuick 2.15
import ambrix.pathstatus 1.0

Item {
    id: pathStatusVis
    objectName: "pathStatusVis"

    // True while status items are still to be made.
    readonly property bool pending: nodeSlices.pending

    function createNodes(layout) {
        nodeSlices.append(layout)
    }

    Component.onCompleted: createNodes(PathStatus.layout())

    Connections {
        target: PathStatus
        function onLayoutChanged(layout) { pathStatusVis.createNodes(layout) }
    }

    ItemSlices {
        id: nodeSlices
        objectName: "nodeSlices"
        make: function (node) {
            statusComponent.createObject(pathStatusVis, {"pathStatusData": node})
            return true
        }
    }

    Component {
        id: statusComponent
        PathStatusNode {}
    }
}
