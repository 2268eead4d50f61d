// The main window: the scene's window-wide state, which every other document reads and sets
// through `mainWindow`, and the stack of the map, the list panel, the toolbars, the popovers
// and the two big buttons that end a mode.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "Constants.js" as Global

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    title: qsTr("Ambrix")
    width: 600
    height: 800
    visible: true
    color: "blue"

    property int userInteractionMode: Global.normalUserInteractionMode
    property int userInteractionSubMode: Global.editNavMapPointerMode
    property string cancelButtonTooltip: "na"
    property string acceptButtonTooltip: "na"
    property var currentRobotItem: null
    property var currentGoalPoseItem: null
    property var currentPathNode: null
    property var currentStationItem: null
    property var currentStationGoalPose: null
    property var currentNavAreaPoint: null
    property string newMapName: "Unkown"
    property int popoverMode: Global.popoverInvisible
    property rect popoverCallerRect: Qt.rect(500, 500, 500, 500)
    property bool showPathCorridor: false
    property bool saveShowPathCorridor: false
    property bool pathNodeIdNumberVisible: false
    property bool pathStatusNodeIdNumberVisible: false
    property int visibleListView: Global.visibleListViewNone
    property var mapItem: null
    property bool helpOverlayVisible: false
    property bool robotToolbarVisible: false

    function robotFromId(robotId) {
        return mapItem ? mapItem.robotFromId(robotId) : null
    }
    function centerOnRobot(robot) {
        if (mapItem)
            mapItem.centerOnItem(robot)
    }
    function centerOnGoalPose(goalPose) {
        if (mapItem)
            mapItem.centerOnItem(goalPose)
    }
    function centerOnStation(station) {
        if (mapItem)
            mapItem.centerOnItem(station)
    }

    Item {
        id: mainItem
        objectName: "mainItem"
        anchors.fill: parent
        z: 0

        property int backgroundz: 1
        property int mapz: backgroundz + 1
        property int robotListViewz: mapz + 1
        property int mapManagementz: mapz + 1
        property int mainToolbarz: robotListViewz + 1
        property int editNavMapToolbarz: mainToolbarz + 1
        property int editPathToolbarz: editNavMapToolbarz + 1
        property int robotToolbarz: editPathToolbarz + 1
        property int popoverAreaz: 200
        property int cancelButtonz: 100
        property int acceptButtonz: 100
        property int driveRobotVisz: 10
        property int topInfoBoxz: 10

        Rectangle {
            id: backgroundItem
            objectName: "backgroundItem"
            anchors.fill: parent
            z: mainItem.backgroundz
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#00A0E3" }
                GradientStop { position: 1.0; color: "#A2D9F7" }
            }
        }

        Map {
            id: rootItem
            objectName: "rootItem"
            anchors.fill: parent
            z: mainItem.mapz
        }

        Rectangle {
            id: robotListView
            objectName: "robotListView"
            z: mainItem.robotListViewz
            color: "black"
            width: 250
            height: mainWindow.height - mainToolbar.height
            anchors.top: parent.top
            anchors.right: parent.right
            visible: mainWindow.visibleListView !== Global.visibleListViewNone

            RobotListView {
                objectName: "robotList"
                anchors.fill: parent
                visible: mainWindow.visibleListView === Global.visibleListViewVeldo
            }
            JobListView {
                objectName: "jobList"
                anchors.fill: parent
                visible: mainWindow.visibleListView === Global.visibleListViewJob
            }
        }

        MainToolbar {
            id: mainToolbar
            objectName: "mainToolbar"
            z: mainItem.mainToolbarz
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        EditNavMapToolbar {
            id: editNavMapToolbar
            objectName: "editNavMapToolbar"
            z: mainItem.editNavMapToolbarz
            visible: false
        }

        EditPathToolbar {
            id: editPathToolbar
            objectName: "editPathToolbar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && !goalPoseToolBar.visible && !stationToolBar.visible
                     && !pathToolBar.visible && !navAreaToolBar.visible
        }

        GoalPoseToolBar {
            id: goalPoseToolBar
            objectName: "goalPoseToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentGoalPoseItem !== null && !stationToolBar.visible
        }

        StationToolBar {
            id: stationToolBar
            objectName: "stationToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentStationItem !== null
        }

        PathToolBar {
            id: pathToolBar
            objectName: "pathToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentPathNode !== null
        }

        NavAreaToolBar {
            id: navAreaToolBar
            objectName: "navAreaToolBar"
            z: mainItem.editPathToolbarz
            visible: mainWindow.userInteractionMode === Global.editPathNetworkMode
                     && mainWindow.currentNavAreaPoint !== null
        }

        PopoverArea {
            id: popoverArea
            objectName: "popoverArea"
            anchors.fill: parent
            z: mainItem.popoverAreaz
            visible: mainWindow.popoverMode !== Global.popoverInvisible
        }

        RobotToolBar {
            id: robotToolBar
            objectName: "robotToolBar"
            z: mainItem.robotToolbarz
            anchors.top: parent.top
            anchors.left: parent.left
            visible: mainWindow.robotToolbarVisible && mainWindow.currentRobotItem !== null
        }
    }

    Image {
        id: cancelButton
        objectName: "cancelButton"
        z: mainItem.cancelButtonz
        width: 120
        height: 120
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        source: "/cancelbutton"
        visible: false
    }

    Image {
        id: acceptButton
        objectName: "acceptButton"
        z: mainItem.acceptButtonz
        width: 120
        height: 120
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        source: "/acceptbutton"
        visible: false
    }

    DriveRobotVis {
        id: driveRobotVis
        objectName: "driveRobotVis"
        z: mainItem.driveRobotVisz
        anchors.fill: parent
        visible: false
    }

    Rectangle {
        id: topInfoBox
        objectName: "topInfoBox"
        z: mainItem.topInfoBoxz
        height: 50
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        color: "yellow"
        opacity: 0.7
        visible: false

        property string infoText: "na"

        Text {
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 16
            textFormat: Text.RichText
            text: topInfoBox.infoText
        }
    }

    MapManagement {
        objectName: "mapManagement"
        z: mainItem.mapManagementz
        anchors.fill: parent
        visible: mainWindow.userInteractionMode === Global.mapManagementUserInteractionMode
    }

    Component.onCompleted: console.debug("main window created")
}
