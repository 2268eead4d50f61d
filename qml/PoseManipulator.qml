// Moves and turns a pose by dragging: a press within the move handle (half the width across)
// moves the pose, a press on the ring around it turns it. Positions are taken in the map's
// content frame, so the drag does not depend on the item moving under the pointer.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: poseManipulator
    objectName: "poseManipulator"

    property var pose: null

    width: 200
    height: 200
    z: 10000

    onPoseChanged: console.debug("PoseMonaipulator onPoseChanged " + pose)

    Image {
        id: rotationRing
        objectName: "rotationRing"
        anchors.centerIn: parent
        width: 200
        height: 200
        source: "/poserot"
        opacity: 0.5
        fillMode: Image.PreserveAspectFit
        rotation: poseManipulator.pose ? Global.rot2scene(poseManipulator.pose.phi) : 0
    }

    Image {
        id: moveHandle
        objectName: "moveHandle"
        anchors.centerIn: parent
        width: 100
        height: 100
        source: "/posetrans"
        opacity: 0.5
        fillMode: Image.PreserveAspectFit
    }

    MouseArea {
        id: manipulatorMouseArea
        objectName: "manipulatorMouseArea"
        anchors.fill: parent
        z: 10

        property point mouseStart
        property real mouseRotationStart: 0
        property point positionStart
        property real rotationStart: 0
        property point rotCenter
        property bool isRotation: false

        function contentPoint(mouse) {
            return manipulatorMouseArea.mapToItem(content, mouse.x, mouse.y)
        }

        onPressed: function(mouse) {
            if (!poseManipulator.pose)
                return
            mouseStart = contentPoint(mouse)
            rotCenter = poseManipulator.mapToItem(content, poseManipulator.width / 2, poseManipulator.height / 2)
            var dx = mouseStart.x - rotCenter.x
            var dy = mouseStart.y - rotCenter.y
            var distance = Math.sqrt(dx * dx + dy * dy)
            mouseRotationStart = Math.atan2(dy, dx)
            isRotation = distance > poseManipulator.width / 4
            console.debug("dist:" + distance + " isRotation:" + isRotation)
            positionStart = Qt.point(poseManipulator.pose.x, poseManipulator.pose.y)
            rotationStart = poseManipulator.pose.phi
            poseManipulator.pose.startMove()
        }
        onPositionChanged: function(mouse) {
            var pose = poseManipulator.pose
            if (!pose)
                return
            var p = contentPoint(mouse)
            if (isRotation) {
                var phi = rotationStart + (mouseRotationStart - Math.atan2(p.y - rotCenter.y, p.x - rotCenter.x)) / Math.PI * 180
                pose.setPose(pose.x, pose.y, phi)
            } else {
                pose.setPose(positionStart.x + Global.p2mx(p.x - mouseStart.x),
                             positionStart.y + Global.p2my(p.y - mouseStart.y), pose.phi)
            }
        }
        onReleased: if (poseManipulator.pose) poseManipulator.pose.endMove()
        onCanceled: if (poseManipulator.pose) poseManipulator.pose.endMove()
    }
}
