// The path-status layer: one item per status point of the fleet's path layout. A new layout
// first removes every old point (their items go with them), then brings the new ones.
import QtQuick 2.15
import ambrix.pathstatus 1.0

Item {
    id: pathStatusVis
    objectName: "pathStatusVis"

    function createNodes(layout) {
        for (var i = 0; i < layout.length; ++i) {
            if (layout[i])
                statusComponent.createObject(pathStatusVis, {"pathStatusData": layout[i]})
        }
    }

    Component.onCompleted: createNodes(PathStatus.layout())

    Connections {
        target: PathStatus
        function onLayoutChanged(layout) { pathStatusVis.createNodes(layout) }
    }

    Component {
        id: statusComponent
        PathStatusNode {}
    }
}
