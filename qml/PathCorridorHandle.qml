// The handle that widens or narrows a segment's corridor: on the middle of the segment's upper
// edge (the corridor's edge), turned with it. It lies in a part of the layer of its own, which
// the editor's pointer sub-mode shows, so that opening and leaving the editor touches one item,
// not one per segment; its segment destroys it.
import QtQuick 2.15
import "Constants.js" as Global

Image {
    id: handle
    objectName: "adjCorridor"

    property Item line: null

    // On the middle of the segment's upper edge: half its thickness away from its middle,
    // across it.
    readonly property real _angle: line ? line.rotation * Math.PI / 180 : 0
    width: 50
    height: 50
    x: line ? line.midX + line.thickness / 2 * Math.sin(_angle) - width / 2 : 0
    y: line ? line.midY - line.thickness / 2 * Math.cos(_angle) - height / 2 : 0
    rotation: line ? line.rotation : 0
    z: line ? line.z : 1
    source: "/adjustwidth"
    // As translucent as the segment it lay in.
    opacity: 0.5

    MouseArea {
        anchors.fill: parent
        preventStealing: true

        property real corridorWidthStart
        property int startX
        property int startY

        onPressed: {
            if (!handle.line)
                return
            var p = mapToItem(handle.parent, mouse.x, mouse.y)
            corridorWidthStart = handle.line.thickness
            startX = p.x
            startY = p.y
        }
        onPositionChanged: {
            var line = handle.line
            if (!line || !line.path)
                return
            // The distance moved away from the segment's upper edge, whichever way it runs.
            var p = mapToItem(handle.parent, mouse.x, mouse.y)
            var a = line.rotation * Math.PI / 180
            var outwards = (p.x - startX) * Math.sin(a) - (p.y - startY) * Math.cos(a)
            line.path.corridorWidth = Global.p2mx(corridorWidthStart + outwards)
        }
    }
}
