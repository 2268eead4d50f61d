// The path-status layer: one item per status point of the fleet's path layout. A layout has
// thousands of points, and every new layout replaces all of them: the model deletes every old
// point, announces an empty layout and then the new one. The items of a layout lie in an item
// of their own (its generation), and their ids in one of the label layer: the empty layout
// hides both at once (by their opacity), and their items are destroyed a few at a time on later turns, while
// the new points' items are made a slice of a turn at a time. So a point's item answers no
// signal of its point's deletion: thousands of them, each answered in the model's turn, would
// hold the window. So are the pictures of a status document's new statuses shown, and the
// points' ids made or taken away when the setting changes; hiding them is one change of their
// layer.
import QtQuick 2.15
import QtQuick.Window 2.15
import ambrix.pathstatus 1.0
import "PathStatusItems.js" as PathStatusItems
import "SiteItems.js" as SiteItems

Item {
    id: pathStatusVis
    objectName: "pathStatusVis"

    // True while status items are still to be made or taken away, to show a new status, or to
    // show or hide their ids.
    readonly property bool pending: pointSlices.pending || statusSlices.pending || idSlices.pending
                                    || dropSlices.pending || _retiring
    // The points show their ids while the main window's setting says so.
    readonly property bool idsShown: mainWindow.pathStatusNodeIdNumberVisible
    // The layer of the points' ids, above all points (the map view's, else this one): the
    // points' pictures of the one shared texture then join one batch, and the ids another,
    // where an id between two pictures would split them, a draw call for each point.
    property Item labelLayer: pathStatusVis
    // A point's id, made when shown (PathStatusItems.showId()): upright, 5 px right of and below
    // the middle of its point, which it is given, and on a whole pixel where its width or height
    // is odd, as a text centred in the point's picture would lie. Shown while its generation's
    // ids are.
    readonly property Component idLabel: Component {
        Text {
            objectName: "nodeText"
            property real centreX: 0
            property real centreY: 0
            x: centreX + 5 - (Math.floor(width) % 2 ? (width + 1) / 2 : width / 2)
            y: centreY + 5 - (Math.floor(height) % 2 ? (height + 1) / 2 : height / 2)
            rotation: pathStatusVis._upright
            // As the point's picture.
            opacity: 0.5
            textFormat: Text.PlainText
        }
    }

    readonly property real _upright: mainWindow.mapItem ? -mainWindow.mapItem.rotation : 0
    readonly property Component _point: Qt.createComponent("PathStatusNode.qml")
    // The items of one layout, and the item of their ids in the label layer.
    readonly property Component _generation: Component {
        Item {
            objectName: "pathStatusPoints"
            property Item statusLayer: null
            property Item labels: null
        }
    }
    // Shown while the setting says so, by their opacity: a change of `visible` would visit
    // every id, and the ids that were shown are destroyed a slice at a time after.
    readonly property Component _labels: Component {
        Item {
            objectName: "pathStatusIds"
            opacity: pathStatusVis.idsShown ? 1 : 0
        }
    }
    // The generation of the layout shown, made with its first point.
    property Item _current: null
    // Every announcement is a whole layout: the one shown goes, points and ids at once, and
    // the points of the layout held are fetched on the turn after, wrapped for the engine there
    // rather than in the document's turn.
    function createNodes() {
        _retire()
        pointSlices.request()
    }

    // The point of the item has a new status, which the item shows on a later turn.
    function showStatusOf(item) {
        statusSlices.add(item)
    }

    function _generationNow() {
        if (!_current) {
            var labels = _labels.createObject(labelLayer)
            _current = _generation.createObject(pathStatusVis, {"statusLayer": pathStatusVis, "labels": labels})
        }
        return _current
    }

    function _retire() {
        var old = _current
        if (!old)
            return
        _current = null
        // Hidden by their opacity: a change of `visible` would visit every item.
        old.opacity = 0
        old.labels.opacity = 0
        // Its items are destroyed a slice at a time, then the generation with its labels' item,
        // from the turn after: the list of them is made there, not in the document's turn.
        _retired.push(old)
        _retiring = true
        Qt.callLater(_dropRetired)
    }
    // The generations hidden, whose items are still to be handed to dropSlices.
    property var _retired: []
    property bool _retiring: false
    function _dropRetired() {
        var retired = _retired
        _retired = []
        _retiring = false
        var gone = []
        for (var r = 0; r < retired.length; ++r) {
            var old = retired[r]
            // A point's id is its item's child and goes with it. Each item is in an entry of
            // its own (SiteItems.sliceEntry()).
            var items = old.children
            for (var i = 0; i < items.length; ++i)
                gone.push(SiteItems.sliceEntry(items[i]))
            gone.push(SiteItems.sliceEntry(old))
        }
        if (gone.length > 0)
            dropSlices.append(gone)
    }

    onIdsShownChanged: idSlices.request()
    Component.onCompleted: createNodes()

    Connections {
        target: PathStatus
        function onLayoutChanged() { pathStatusVis.createNodes() }
    }

    ItemSlices {
        id: pointSlices
        objectName: "nodeSlices"
        frames: pathStatusVis.Window.window
        fetch: function () { return PathStatus.layout() }
        make: function (point) {
            pathStatusVis._point.createObject(pathStatusVis._generationNow(), {"pathStatusData": point})
            return true
        }
    }

    // The items of the layouts gone. The deletion of an item that a slice destroys comes on
    // the next turn, after the slice: a slice destroys so many that either fits a turn.
    ItemSlices {
        id: dropSlices
        objectName: "dropSlices"
        most: 256
        frames: pathStatusVis.Window.window
        // A generation is told by its labels, not by its objectName, which would be read as a
        // new string of the script engine for each point (SiteItems.follow()).
        make: function (entry) {
            var item = entry.item
            if (!SiteItems.itemAlive(item))
                return false
            if (item.labels !== undefined)
                item.labels.destroy()
            else
                item.parent = null
            item.destroy()
            return true
        }
    }

    ItemSlices {
        id: statusSlices
        objectName: "statusSlices"
        frames: pathStatusVis.Window.window
        make: PathStatusItems.showStatus
    }

    // The points' items of this moment (items that go meanwhile leave their generation's list),
    // each in an entry of its own (SiteItems.sliceEntry()). Making an id costs about as much as
    // destroying one, which the event loop does after the slice: a slice does so many that
    // either fits a turn.
    ItemSlices {
        id: idSlices
        objectName: "idSlices"
        frames: pathStatusVis.Window.window
        most: 256
        fetch: function () {
            var items = []
            var children = pathStatusVis._current ? pathStatusVis._current.children : []
            for (var i = 0; i < children.length; ++i)
                items.push(SiteItems.sliceEntry(children[i]))
            return items
        }
        make: function (entry) {
            return SiteItems.itemAlive(entry.item) && PathStatusItems.showId(entry.item)
        }
    }
}
