// Drives the current robot by hand: a drag in the yellow field sets the forward velocity
// (up and down) and the rotation rate (left and right), a drag in the strip along its top the
// sideways velocity. The velocities go to the robot every 50 ms while the overlay is shown.
// Each axis has a dead zone and is limited to maxvel or maxrot; a release, a lost grab and
// hiding the overlay all stop the robot.
import QtQuick 2.15

Item {
    id: driveRobotVis
    objectName: "driveRobotVis"

    property real maxvel: 0.5
    property real maxrot: 1.0
    property real minxdiff: 60
    property real minydiff: 60
    property real vx: 0
    property real vy: 0
    property real omega: 0

    visible: false

    function stop() {
        vx = 0
        vy = 0
        omega = 0
        if (mainWindow.currentRobotItem)
            mainWindow.currentRobotItem.stop()
    }

    // The drag beyond the dead zone, as a share of half the extent, times the limit, and never
    // beyond the limit.
    function velocity(drag, deadZone, extent, limit) {
        if (Math.abs(drag) < deadZone)
            return 0
        var beyond = drag > 0 ? drag - deadZone : drag + deadZone
        return Math.max(-limit, Math.min(limit, 2 * beyond / extent * limit))
    }

    function pressAt(area, mouse) {
        infoMessage.visible = false
        var p = area.mapToItem(driveRobotVis, mouse.x, mouse.y)
        fingerIndicator.x = p.x - fingerIndicator.width / 2
        fingerIndicator.y = p.y - fingerIndicator.height / 2
        fingerIndicator.visible = true
    }

    function follow(area, mouse) {
        var p = area.mapToItem(driveRobotVis, mouse.x, mouse.y)
        fingerIndicator.x = p.x - fingerIndicator.width / 2
        fingerIndicator.y = p.y - fingerIndicator.height / 2
    }

    function release() {
        fingerIndicator.visible = false
        stop()
    }

    onVisibleChanged: if (!visible) stop()

    Timer {
        id: velTimer
        objectName: "velTimer"
        interval: 50
        repeat: true
        running: driveRobotVis.visible
        onTriggered: {
            if (mainWindow.currentRobotItem)
                mainWindow.currentRobotItem.setVelocity(driveRobotVis.vx, driveRobotVis.vy, driveRobotVis.omega)
        }
    }

    Rectangle {
        id: infoMessage
        objectName: "infoMessage"
        anchors.centerIn: parent
        width: 300
        height: 200
        color: "black"
        opacity: 0.5

        Text {
            anchors.fill: parent
            anchors.margins: 30
            color: "white"
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.StyledText
            text: qsTr("Tap and drag<br>to move Veldo")
        }
    }

    Rectangle {
        id: fingerIndicator
        objectName: "fingerIndicator"
        x: infoMessage.x + infoMessage.width
        y: driveRobotVis.height / 2 - height / 2
        width: 60
        height: 60
        radius: 20
        color: "transparent"
        border.width: 10
        border.color: "green"
    }

    Rectangle {
        id: driveField
        objectName: "driveField"
        anchors.fill: parent
        anchors.margins: 150
        z: 10
        color: "transparent"
        border.width: 3
        border.color: "yellow"

        MouseArea {
            id: fieldMouseArea
            objectName: "fieldMouseArea"
            anchors.fill: parent

            property real xStart: 0
            property real yStart: 0

            onPressed: function(mouse) {
                xStart = mouse.x
                yStart = mouse.y
                driveRobotVis.pressAt(fieldMouseArea, mouse)
            }
            onPositionChanged: function(mouse) {
                driveRobotVis.omega = driveRobotVis.velocity(xStart - mouse.x, driveRobotVis.minxdiff,
                                                             driveField.width, driveRobotVis.maxrot)
                driveRobotVis.vx = driveRobotVis.velocity(yStart - mouse.y, driveRobotVis.minydiff,
                                                          driveField.height, driveRobotVis.maxvel)
                driveRobotVis.follow(fieldMouseArea, mouse)
            }
            onReleased: driveRobotVis.release()
            onCanceled: driveRobotVis.release()
        }

        Rectangle {
            id: strafeStrip
            objectName: "strafeStrip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 100
            z: 10
            color: "transparent"
            border.width: 3
            border.color: "yellow"

            MouseArea {
                id: strafeMouseArea
                objectName: "strafeMouseArea"
                anchors.fill: parent

                property real xStart: 0

                onPressed: function(mouse) {
                    xStart = mouse.x
                    driveRobotVis.pressAt(strafeMouseArea, mouse)
                }
                onPositionChanged: function(mouse) {
                    driveRobotVis.vy = driveRobotVis.velocity(xStart - mouse.x, driveRobotVis.minxdiff,
                                                              strafeStrip.width, driveRobotVis.maxvel)
                    driveRobotVis.follow(strafeMouseArea, mouse)
                }
                onReleased: driveRobotVis.release()
                onCanceled: driveRobotVis.release()
            }
        }
    }
}
