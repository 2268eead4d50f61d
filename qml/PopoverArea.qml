// The transparent layer over the main window that hosts the popovers: it shows the one the
// window's popover mode selects, standing on the control that opened it, and a click beside
// it closes it.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: popoverArea

    // The caller's rectangle in whole pixels.
    property int cx: 0
    property int cy: 0
    property int cw: 0
    property int ch: 0

    function takeCallerRect() {
        var r = mainWindow.popoverCallerRect
        cx = Math.round(r.x)
        cy = Math.round(r.y)
        cw = Math.round(r.width)
        ch = Math.round(r.height)
    }

    Connections {
        target: mainWindow
        function onPopoverCallerRectChanged() { popoverArea.takeCallerRect() }
    }
    Component.onCompleted: takeCallerRect()

    MouseArea {
        id: outside
        objectName: "popoverOutside"
        z: 0
        anchors.fill: parent
        // Takes the hover from what it covers, so that the button which opened the popover
        // stops counting as hovered and its tooltip does not stay up over the popover.
        hoverEnabled: true
        onClicked: {
            var hit = popoverArea.childAt(mouse.x, mouse.y)
            if (hit === outside)
                mainWindow.popoverMode = Global.popoverInvisible
        }
    }

    SettingsDialog {
        id: settingsDialog
        objectName: "settingsDialog"
        z: 1
        visible: mainWindow.popoverMode === Global.popoverSettingsVisible
        x: popoverArea.cx
        y: popoverArea.cy - height
        arrowy: popoverArea.cw / 2
    }

    ConnectDialog {
        id: connectDialog
        objectName: "connectDialog"
        z: 1
        visible: mainWindow.popoverMode === Global.popoverConnectVisible
        x: popoverArea.cx + popoverArea.cw - width
        y: popoverArea.cy - height
        arrowy: width - popoverArea.cw / 2
    }

    RobotJobErrorDialog {
        id: robotJobErrorDialog
        objectName: "robotJobErrorDialog"
        z: 1
        visible: mainWindow.popoverMode === Global.popoverRobotJobErrorDialogVisible
        x: popoverArea.cx
        y: popoverArea.cy - height
        arrowy: popoverArea.cw / 2

        onVisibleChanged: {
            if (!visible)
                return
            var robotItem = mainWindow.popoverRobotItem
            showFor(robotItem)
            if (!robotItem)
                return
            var tx = robotItem.tx !== undefined ? robotItem.tx : 0
            var ty = robotItem.ty !== undefined ? robotItem.ty : 0
            var p = robotItem.mapToItem(popoverArea.parent, tx, ty)
            mainWindow.popoverCallerRect = Qt.rect(p.x, p.y, robotItem.width, robotItem.height)
        }
    }

    GoalPoseDialog {
        id: goalPoseDialog
        objectName: "goalPoseDialog"
        z: 1
        visible: mainWindow.popoverMode === Global.popoverGoalPoseDialogVisible
        x: popoverArea.cx
        y: popoverArea.cy - height
        arrowy: popoverArea.cw / 2
    }
}
