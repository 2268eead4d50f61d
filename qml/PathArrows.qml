// A segment's direction arrows: tiled along it between 20 px margins at either end, by its
// path's type, mirrored where a one-way path runs against its nodes' ids. It lies in the layer's
// part of the arrows, on its segment (PathLine.qml), which destroys it.
import QtQuick 2.15
import ambrix.path 1.0

Image {
    id: arrows
    objectName: "arrowImage"

    property Item line: null

    readonly property int _type: line && line.path ? line.path.pathType : -1
    readonly property bool _reversed: line && line.n0 && line.n1 ? line.n0.id > line.n1.id : false

    x: line ? line.midX - width / 2 : 0
    y: line ? line.midY - height / 2 : 0
    width: line ? Math.max(0, line.length - 40) : 0
    height: line && line.corridorShown ? 80 : 20
    rotation: line ? line.rotation : 0
    z: line ? line.z : 1
    // As the segment's band.
    opacity: 0.5
    source: _type === ZELPath.PathType_OneWay ? "/oneway"
            : _type === ZELPath.PathType_TwoWay ? "/twoway"
            : _type === ZELPath.PathType_OneWayExpress ? "/onewayexpress" : ""
    mirror: _reversed && _type !== ZELPath.PathType_TwoWay
    // The tiles keep within the image's bounds; no clip, which would draw each segment apart.
    fillMode: Image.TileHorizontally
}
