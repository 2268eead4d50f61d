// The toolbar of the selected station in the path-network editor: close, centre the view on it,
// show or hide its move handles, pick its docking goal pose on the map, remove it, and its
// station type from the fleet master's catalogue.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ambrix.masterrestclient 1.0
import ambrix.stationscontainer 1.0
import "controls" as Controls
import "Constants.js" as Global

Item {
    id: stationToolBar

    // The selected station item, and its station; null while nothing (or no station) is selected.
    readonly property var _item: mainWindow.currentStationItem && mainWindow.currentStationItem.station
                                 ? mainWindow.currentStationItem : null
    readonly property var _station: _item ? _item.station : null

    width: grid.width
    height: grid.height

    // From the item: a change handler may run before the binding of the station follows.
    function updateStationTypes() {
        var item = _item
        if (!item)
            return
        var types = MasterRestClient.stationTypes()
        stationTypeItemCombo.model = types
        stationTypeItemCombo.currentIndex = types.indexOf(item.station.stationType)
    }

    on_ItemChanged: updateStationTypes()
    // The catalogue may come while a station is selected: one added before it came had an empty
    // list, which would stay empty until the station is selected again.
    Connections {
        target: MasterRestClient
        function onStationTypesReceived() { stationToolBar.updateStationTypes() }
    }

    // A goal pose clicked in the docking-pose sub-mode becomes the station's docking pose.
    Connections {
        target: mainWindow
        function onCurrentStationGoalPoseChanged() {
            var poseItem = mainWindow.currentStationGoalPose
            if (!poseItem || !poseItem.goalPose || !stationToolBar._station)
                return
            stationToolBar._station.dockingPoseId = poseItem.goalPose.id
            mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode
        }
    }

    GridLayout {
        id: grid
        columns: 2
        rowSpacing: 0
        columnSpacing: 0
        width: 2 * Global.toolbarHeight

        Controls.ToolButton {
            id: closeButton
            objectName: "closeButton"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
            source: "/closeverticaltoolbar"
            function onClicked() {
                if (stationToolBar._item)
                    stationToolBar._item.poseManipulationEnabled = false
                mainWindow.currentStationItem = null
                mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Hide station toolbar.")
        }

        Controls.ToolButton {
            id: findRobotButton
            objectName: "findRobotButton"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
            source: "/findrobotfromtoolbar"
            function onClicked() { mainWindow.centerOnStation(stationToolBar._item) }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Center view on station.")

            Text {
                objectName: "findRobotLabel"
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                // Within the button's left two thirds, clear of the find icon in the third on the
                // right: a long id is drawn smaller, and one that does not fit even so is elided.
                width: parent.width * 2 / 3 - anchors.leftMargin
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 7
                elide: Text.ElideRight
                color: "white"
                textFormat: Text.PlainText
                text: "Station " + (stationToolBar._station ? stationToolBar._station.id : "na")
            }
        }

        ModeButton {
            id: moveGoalPoseButton
            objectName: "moveGoalPoseButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/movegoalpose"
            selected: stationToolBar._item ? stationToolBar._item.poseManipulationEnabled : false
            function onClicked() {
                if (stationToolBar._item)
                    stationToolBar._item.poseManipulationEnabled = !stationToolBar._item.poseManipulationEnabled
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("<b>Activate <i>move station</i> mode.<b><br><br>"
                               + "In <i>move station</i> you can:<br>"
                               + " - move a station to a new position<br>"
                               + " - rotate a station")
        }

        ModeButton {
            id: selectDockingPoseButton
            objectName: "selectDockingPoseButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/dockingPoseSelectionButton"
            selected: mainWindow.userInteractionSubMode === Global.editPathNetworkSelectStationGoalPoseMode
            function onClicked() {
                if (selected) {
                    mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode
                } else {
                    mainWindow.currentStationGoalPose = null
                    mainWindow.userInteractionSubMode = Global.editPathNetworkSelectStationGoalPoseMode
                }
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Select docking pose.")
        }

        Controls.ToolButton {
            id: removeItemButton
            objectName: "removeItemButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/removeitem"
            function onClicked() {
                if (!stationToolBar._station)
                    return
                StationsContainer.removeStation(stationToolBar._station.id)
                // The selection would outlive its station.
                mainWindow.currentStationItem = null
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Remove station.")
        }

        // The free cell beside the remove button is filled in the toolbar's black, so that the
        // toolbar stands as one panel and the map does not show through a hole in it.
        Rectangle {
            objectName: "removeItemFiller"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            color: "black"
        }

        Rectangle {
            id: stationTypeItem
            objectName: "stationTypeItem"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            color: "black"

            Controls.ComboBox {
                id: stationTypeItemCombo
                objectName: "stationTypeItemCombo"
                x: 10
                y: 10
                width: parent.width - 20
                height: parent.height - 20
                model: []
                onActivated: {
                    if (stationToolBar._station && index >= 0 && index < model.length)
                        stationToolBar._station.stationType = model[index]
                }
            }
        }
    }
}
