// The row of buttons along the bottom of the main window through which the operator leaves the
// normal view, with the program's version just above its right end. It keeps no state: every
// mark follows the main window's properties.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.appsettings 1.0
import ambrix.help 1.0
import "controls" as Controls
import "Constants.js" as Global

Item {
    id: mainToolbar
    objectName: "mainToolbar"

    height: Global.toolbarHeight

    function showHide(selected) { return selected ? qsTr("Hide") : qsTr("Show") }
    // A popover opens beside the control that asked for it.
    function openPopover(button, popover) {
        mainWindow.popoverCallerRect = button.mapToItem(mainItem, 0, 0, button.width, button.height)
        mainWindow.popoverMode = popover
    }
    function toggleList(list) {
        mainWindow.visibleListView = mainWindow.visibleListView === list ? Global.visibleListViewNone : list
    }

    Label {
        id: versionLabel
        objectName: "versionLabel"
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.margins: 5
        color: "white"
        textFormat: Text.PlainText
        text: AmbrixVersion
    }

    ModeButton {
        id: helpButton
        objectName: "helpButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        orientation: Qt.BottomEdge
        source: "/help"
        selected: mainWindow.helpOverlayVisible
        function onClicked() { Help.open() }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: mainToolbar.showHide(selected) + qsTr(" help pages.")
    }

    ConnectButton {
        id: connectButton
        objectName: "connectButton"
        anchors.right: helpButton.left
        anchors.bottom: parent.bottom
        selected: mainWindow.popoverMode === Global.popoverConnectVisible
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: mainToolbar.showHide(selected) + qsTr(" the Connect dialog.")
    }

    Controls.ToolButton {
        id: mapManagementButton
        objectName: "mapManagementButton"
        width: Global.toolbarHeight
        height: Global.toolbarHeight
        anchors.right: connectButton.left
        anchors.bottom: parent.bottom
        source: "/mapmanagement"
        function onClicked() { mainWindow.userInteractionMode = Global.mapManagementUserInteractionMode }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Show") + qsTr(" the Map Management dialog.")
    }

    Controls.ToolButton {
        id: editNavMap
        objectName: "editNavMap"
        width: Global.toolbarHeight
        height: Global.toolbarHeight
        anchors.right: mapManagementButton.left
        anchors.bottom: parent.bottom
        source: "/editnavmap"
        function onClicked() { mainWindow.userInteractionMode = Global.editNavMapMode }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Show") + qsTr(" the Navigation Map Editor.")
    }

    Controls.ToolButton {
        id: editPathNetwork
        objectName: "editPathNetwork"
        width: Global.toolbarHeight
        height: Global.toolbarHeight
        anchors.right: editNavMap.left
        anchors.bottom: parent.bottom
        source: "/editpathandpose"
        function onClicked() { mainWindow.userInteractionMode = Global.editPathNetworkMode }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Show") + qsTr(" the Path Network and Pose Editor.")
    }

    ModeButton {
        id: settingsButton
        objectName: "settingsButton"
        anchors.right: editPathNetwork.left
        anchors.bottom: parent.bottom
        orientation: Qt.BottomEdge
        source: "/settingsbutton"
        selected: mainWindow.popoverMode === Global.popoverSettingsVisible
        function onClicked() { mainToolbar.openPopover(settingsButton, Global.popoverSettingsVisible) }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: mainToolbar.showHide(selected) + qsTr(" the settings dialog.")
    }

    ModeButton {
        id: veldoListButton
        objectName: "veldoListButton"
        anchors.right: settingsButton.left
        anchors.bottom: parent.bottom
        orientation: Qt.BottomEdge
        source: "/veldolistbutton"
        selected: mainWindow.visibleListView === Global.visibleListViewVeldo
        function onClicked() { mainToolbar.toggleList(Global.visibleListViewVeldo) }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: mainToolbar.showHide(selected) + qsTr(" a List of Registered Veldos.")
    }

    ModeButton {
        id: jobListButton
        objectName: "jobListButton"
        anchors.right: veldoListButton.left
        anchors.bottom: parent.bottom
        orientation: Qt.BottomEdge
        source: "/joblistbutton"
        visible: AppSettings.showJobList
        selected: mainWindow.visibleListView === Global.visibleListViewJob
        function onClicked() { mainToolbar.toggleList(Global.visibleListViewJob) }
        clickedCallback: onClicked
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.visible: hovered
        ToolTip.text: mainToolbar.showHide(selected) + qsTr(" a List of Jobs.")
        // A job list whose button goes (the setting switched off, or the whole toolbar hidden
        // by a mode change) closes with it.
        onVisibleChanged: {
            if (mainWindow.visibleListView === Global.visibleListViewJob)
                mainWindow.visibleListView = Global.visibleListViewNone
        }
    }
}
