// Drives the current robot by hand: a drag in the yellow field sets the forward velocity
// (up and down) and the rotation rate (left and right), a drag in the strip along its top the
// sideways velocity. The velocities go to the robot every 50 ms while the drag is under way,
// and only then: an overlay nobody drags (another console's, on the same robot) sends nothing.
// Each axis has a dead zone and is limited to maxvel or maxrot; a release, a lost grab and
// hiding the overlay during a drag all stop the robot. A drag drives the robot it began on.
import QtQuick 2.15
import "Constants.js" as Global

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
    // The robot item of the drag under way, taken at the press; null while there is none.
    property var _dragRobot: null
    // The robot's connection did not take this overlay's last command: said here, once, for
    // as long as that holds.
    property bool _notSent: false
    property int _notSentId: -1

    visible: false

    // Ends the drag under way with the robot's stop.
    function stop() {
        vx = 0
        vy = 0
        omega = 0
        const robot = _dragRobot
        _dragRobot = null
        if (robot && Global.alive(robot))
            tell(robot, robot.stop())
    }

    // What became of a command: a refused one shows the notice, the next one sent hides it.
    function tell(robot, sent) {
        _notSentId = robot.id()
        _notSent = !sent
    }

    // The console ended the drag (the robot moved to another address): the robot has had its
    // stop, and nothing goes to it until a new press.
    function interrupt() {
        vx = 0
        vy = 0
        omega = 0
        _dragRobot = null
        fingerIndicator.visible = false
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
        vx = 0
        vy = 0
        omega = 0
        _dragRobot = mainWindow.currentRobotItem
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
        if (_dragRobot)
            stop()
    }

    onVisibleChanged: {
        if (!visible && _dragRobot)
            stop()
        if (!visible)
            _notSent = false
    }

    Connections {
        target: driveRobotVis._dragRobot && Global.alive(driveRobotVis._dragRobot)
                ? driveRobotVis._dragRobot.robotData : null
        function onDragInterrupted() { driveRobotVis.interrupt() }
    }

    Timer {
        id: velTimer
        objectName: "velTimer"
        interval: 50
        repeat: true
        running: driveRobotVis.visible && driveRobotVis._dragRobot !== null
        onTriggered: {
            const robot = driveRobotVis._dragRobot
            if (robot && Global.alive(robot))
                driveRobotVis.tell(robot, robot.setVelocity(driveRobotVis.vx, driveRobotVis.vy, driveRobotVis.omega))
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
        id: driveNotice
        objectName: "driveNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: driveField.top
        anchors.bottomMargin: 10
        width: noticeText.implicitWidth + 20
        height: noticeText.implicitHeight + 10
        color: "black"
        opacity: 0.7
        visible: driveRobotVis._notSent

        Text {
            id: noticeText
            objectName: "driveNoticeText"
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 16
            textFormat: Text.PlainText
            text: qsTr("Robot %1 is not connected: the drive commands do not reach it.").arg(driveRobotVis._notSentId)
        }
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
                if (!driveRobotVis._dragRobot)
                    return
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
                    if (!driveRobotVis._dragRobot)
                        return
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
