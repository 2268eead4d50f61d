// The path-network and pose editor's toolbar: what a click on the map creates (path nodes, goal
// poses, stations, corners of a navigation area), and the button that finishes the new path or
// the new area, shown beside the button that began it. A path being drawn is discarded at every
// change of the sub-mode; an area being drawn stays pending until the create-area button is
// clicked again.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.navareacontainer 1.0
import ambrix.pathnetwork 1.0
import "Constants.js" as Global

Item {
    id: editPathToolbar

    width: 2 * Global.toolbarHeight
    height: 5 * Global.toolbarHeight

    function update() {
        var subMode = mainWindow.userInteractionSubMode
        var area = NavAreaContainer.newArea
        if (subMode === Global.editPathNetworkAddPathMode) {
            var count = PathNetwork.newPathCount()
            if (count > 1) {
                finishPathButton.state = "createPathNetwork"
                finishPathButton.source = "/acceptbutton"
            } else if (count > 0) {
                finishPathButton.state = "createPathNetwork"
                finishPathButton.source = "/cancelbutton"
            } else {
                finishPathButton.state = ""
            }
        } else if (subMode === Global.editPathNetworkCreateNavAreaMode && area && area.count > 0) {
            finishPathButton.state = "createNavArea"
            finishPathButton.source = area.count > 2 ? "/acceptbutton" : "/cancelbutton"
        } else {
            finishPathButton.state = ""
        }
    }

    Connections {
        target: mainWindow
        function onUserInteractionSubModeChanged() {
            PathNetwork.rejectNewPath()
            editPathToolbar.update()
        }
    }
    Connections {
        target: PathNetwork
        function onNewPathChanged() { editPathToolbar.update() }
        function onPathChanged() { editPathToolbar.update() }
    }
    Connections {
        target: NavAreaContainer
        function onNewAreaChanged() { editPathToolbar.update() }
    }
    Connections {
        target: NavAreaContainer.newArea
        function onCountChanged() { editPathToolbar.update() }
    }

    ModeButton {
        id: pointerButton
        objectName: "pointerButton"
        anchors.top: parent.top
        anchors.left: parent.left
        source: "/pointer"
        selected: mainWindow.userInteractionSubMode === Global.editPathNetworkPointerMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>pointer</i> mode.</b><br><br>"
                           + "In <i>pointer</i> mode you can:<br>"
                           + " - move and scale the map<br>"
                           + " - move path nodes<br>"
                           + " - click path nodes to display the path node dialog<br>"
                           + " - drag path width arrows to change the path width")
    }

    ModeButton {
        id: addPathButton
        objectName: "addPathButton"
        anchors.top: pointerButton.bottom
        anchors.left: parent.left
        source: "/addpath"
        selected: mainWindow.userInteractionSubMode === Global.editPathNetworkAddPathMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editPathNetworkAddPathMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>path creation</i> mode.<b><br><br>"
                           + "In <i>path creation</i> you can:<br>"
                           + " - click into the map to place the first node of the new path<br>"
                           + " - click into the map to place the second and more path nodes<br>"
                           + " - when your path is finished click the accept button next to this button<br><br>"
                           + "If you want to discard your new path just enter pointer mode by pressing the pointer button.")
    }

    ModeButton {
        id: addGoalPoseButton
        objectName: "addGoalPoseButton"
        anchors.top: addPathButton.bottom
        anchors.left: parent.left
        source: "/addgoalpose"
        selected: mainWindow.userInteractionSubMode === Global.editPathNetworkAddGoalPoseMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editPathNetworkAddGoalPoseMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>add pose</i> mode.<b><br><br>"
                           + "In <i>add pose</i> you can:<br>"
                           + " - click into the map to create a new pose")
    }

    ModeButton {
        id: addStationButton
        objectName: "addStationButton"
        anchors.top: addGoalPoseButton.bottom
        anchors.left: parent.left
        source: "/addstation"
        selected: mainWindow.userInteractionSubMode === Global.editPathNetworkAddStationMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editPathNetworkAddStationMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>add station</i> mode.<b><br><br>"
                           + "In <i>add station</i> mode you can:<br>"
                           + " - click into the map to create a new station")
    }

    ModeButton {
        id: createNavAreaButton
        objectName: "createNavAreaButton"
        anchors.top: addStationButton.bottom
        anchors.left: parent.left
        source: "/createnavarea"
        selected: mainWindow.userInteractionSubMode === Global.editPathNetworkCreateNavAreaMode
        function onClicked() {
            mainWindow.userInteractionSubMode = Global.editPathNetworkCreateNavAreaMode
            NavAreaContainer.createNewArea()
        }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>create navigation area</i> mode.<b><br><br>"
                           + "In <i>create navigation area</i> mode you can:<br>"
                           + " - click into the map to create a polygon<br>"
                           + "   defining an area where the robots are using<br>"
                           + "   in free navigation.")
    }

    Image {
        id: finishPathButton
        objectName: "finishPathButton"
        width: Global.toolbarHeight
        height: Global.toolbarHeight
        visible: false
        property bool hovered: false

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: finishPathButton.hovered = true
            onExited: finishPathButton.hovered = false
            onClicked: {
                var subMode = mainWindow.userInteractionSubMode
                if (subMode === Global.editPathNetworkAddPathMode) {
                    if (PathNetwork.newPathCount() > 1)
                        PathNetwork.acceptNewPath()
                    else
                        PathNetwork.rejectNewPath()
                } else if (subMode === Global.editPathNetworkCreateNavAreaMode) {
                    var area = NavAreaContainer.newArea
                    if (area && area.count > 2)
                        NavAreaContainer.acceptNewArea()
                    else
                        NavAreaContainer.rejectNewArea()
                }
            }
        }

        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("Click to accept the new path.<br>"
                           + "Exit <i>path creation</i> mode without clicking this button will destroy the new path.")

        states: [
            State {
                name: "createPathNetwork"
                PropertyChanges { target: finishPathButton; visible: true }
                AnchorChanges {
                    target: finishPathButton
                    anchors.top: addPathButton.top
                    anchors.left: addPathButton.right
                }
            },
            State {
                name: "createNavArea"
                PropertyChanges { target: finishPathButton; visible: true }
                AnchorChanges {
                    target: finishPathButton
                    anchors.top: createNavAreaButton.top
                    anchors.left: createNavAreaButton.right
                }
            }
        ]
        transitions: Transition {
            AnchorAnimation { duration: 1000 }
        }
    }
}
