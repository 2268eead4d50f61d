// A status point of the fleet's path network, coloured by its status: free, blocked, reserved
// or waiting. An unknown status keeps the colour it had (black before any known one). Its id
// shows while the main window's setting says so.
//
// A layout has up to tens of thousands of points, so an item holds what every point shows and
// nothing else: it is the picture of its colour, placed once when it binds, without bindings,
// and one object where an item holding a picture was two. The picture is one of the shared
// texture, not a rounded rectangle, which would cost the renderer dozens of vertices; the id is
// made when shown, from a component the layer keeps for all points (ItemParts.js). The item
// follows its point's status through a connection made outside the engine, which goes with
// the item, to a function that all points share (PathStatusItems.js), and a new status reaches
// the picture through the layer, on a later turn. It binds once, when made: its point's deletion, which comes with
// a new layout, reaches no item (PathStatusVis.qml).
import QtQuick 2.15
import "PathStatusItems.js" as PathStatusItems

Image {
    id: pathStatusNode
    objectName: "pathStatusNode"

    property var pathStatusData: null

    // The status whose picture it shows, -1 before the first known one.
    property int _shownStatus: -1
    // The id, while shown.
    property Item _label: null

    width: 30
    height: 30
    opacity: 0.5

    Component.onCompleted: PathStatusItems.bindPoint(pathStatusNode)
}
