// The path-status layer: one item per status point of the fleet's path layout. A new layout
// first removes every old point (their items go with them), then brings the new ones, whose
// items are made a slice of a turn at a time: a layout has thousands of points. So are the
// pictures of a status document's new statuses shown, and the points' ids made or taken away
// when the setting changes.
import QtQuick 2.15
import ambrix.pathstatus 1.0
import "PathStatusItems.js" as PathStatusItems

Item {
    id: pathStatusVis
    objectName: "pathStatusVis"

    // True while status items are still to be made, to show a new status, or to show or hide
    // their ids.
    readonly property bool pending: pointSlices.pending || statusSlices.pending || idSlices.pending
    // The points show their ids while the main window's setting says so.
    readonly property bool idsShown: mainWindow.pathStatusNodeIdNumberVisible
    // The layer of the points' ids, above all points (the map view's, else this one): the
    // points' pictures of the one shared texture then join one batch, and the ids another,
    // where an id between two pictures would split them, a draw call for each point.
    property Item labelLayer: pathStatusVis
    // A point's id, made when shown (PathStatusItems.showId()): upright, 5 px right of and below
    // the middle of its point, which it is given, and on a whole pixel where its width or height
    // is odd, as a text centred in the point's picture would lie.
    readonly property Component idLabel: Component {
        Text {
            objectName: "nodeText"
            property real centreX: 0
            property real centreY: 0
            x: centreX + 5 - (Math.floor(width) % 2 ? (width + 1) / 2 : width / 2)
            y: centreY + 5 - (Math.floor(height) % 2 ? (height + 1) / 2 : height / 2)
            rotation: pathStatusVis._upright
            visible: pathStatusVis.idsShown
            // As the point's picture.
            opacity: 0.5
            textFormat: Text.PlainText
        }
    }

    readonly property real _upright: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
    readonly property Component _point: Qt.createComponent("PathStatusNode.qml")

    function createNodes(layout) {
        pointSlices.append(layout)
    }

    // The point of the item has a new status, which the item shows on a later turn.
    function showStatusOf(item) {
        statusSlices.add(item)
    }

    onIdsShownChanged: idSlices.request()
    Component.onCompleted: createNodes(PathStatus.layout())

    Connections {
        target: PathStatus
        function onLayoutChanged(layout) { pathStatusVis.createNodes(layout) }
    }

    ItemSlices {
        id: pointSlices
        objectName: "nodeSlices"
        make: function (point) {
            pathStatusVis._point.createObject(pathStatusVis, {"pathStatusData": point})
            return true
        }
    }

    ItemSlices {
        id: statusSlices
        objectName: "statusSlices"
        make: PathStatusItems.showStatus
    }

    // The points' items of this moment (items that go meanwhile leave the layer's list, and the
    // layer may hold the ids too).
    ItemSlices {
        id: idSlices
        objectName: "idSlices"
        fetch: function () {
            var items = []
            var children = pathStatusVis.children
            for (var i = 0; i < children.length; ++i) {
                if (children[i].objectName === "pathStatusNode")
                    items.push(children[i])
            }
            return items
        }
        make: PathStatusItems.showId
    }
}
