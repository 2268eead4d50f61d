// The navigation-map editor's toolbar: how a drag on the map edits the navigation map (move the
// map, paint forbidden cells, paint free cells), a reset to the localisation map and a filter
// that removes specks of obstacle.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.navmappainter 1.0
import "Constants.js" as Global

Item {
    id: editNavMapToolbar

    width: Global.toolbarHeight
    height: 5 * Global.toolbarHeight

    ModeButton {
        id: pointerButton
        objectName: "pointerButton"
        anchors.top: parent.top
        anchors.left: parent.left
        orientation: Qt.LeftEdge
        source: "/pointer"
        selected: mainWindow.userInteractionSubMode === Global.editNavMapPointerMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editNavMapPointerMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>pointer</i> mode.</b><br><br>"
                           + "In <i>pointer</i> mode you can:<br>"
                           + " - move and scale the map")
    }

    ModeButton {
        id: pencilButton
        objectName: "pencilButton"
        anchors.top: pointerButton.bottom
        anchors.left: parent.left
        orientation: Qt.LeftEdge
        source: "/pencil"
        selected: mainWindow.userInteractionSubMode === Global.editNavMapPencilMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editNavMapPencilMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>pencil</i> mode.</b><br><br>"
                           + "In <i>pencil</i> mode you can:<br>"
                           + " - paint forbidden areas")
    }

    ModeButton {
        id: rubberButton
        objectName: "rubberButton"
        anchors.top: pencilButton.bottom
        anchors.left: parent.left
        orientation: Qt.LeftEdge
        source: "/rubber"
        selected: mainWindow.userInteractionSubMode === Global.editNavMapRubberMode
        function onClicked() { mainWindow.userInteractionSubMode = Global.editNavMapRubberMode }
        clickedCallback: onClicked
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Activate <i>rubber</i> mode.</b><br><br>"
                           + "In <i>rubber</i> mode you can:<br>"
                           + " - mark areas as free of obstacles")
    }

    Image {
        id: copyWallsButton
        objectName: "copyWallsButton"
        anchors.top: rubberButton.bottom
        anchors.left: parent.left
        width: Global.toolbarHeight
        height: Global.toolbarHeight
        source: "/copywalls"
        property bool hovered: false
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: copyWallsButton.hovered = true
            onExited: copyWallsButton.hovered = false
            onClicked: NavMapPainter.resetNavMap()
        }
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Reset the navigation map</b><br><br>"
                           + "i.e. overwrite the navigation map with the localization map.")
    }

    Image {
        id: filterButton
        objectName: "filterButton"
        anchors.top: copyWallsButton.bottom
        anchors.left: parent.left
        width: Global.toolbarHeight
        height: Global.toolbarHeight
        source: "/navmapfilter"
        property bool hovered: false
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onEntered: filterButton.hovered = true
            onExited: filterButton.hovered = false
            onClicked: NavMapPainter.filterNavMap()
        }
        ToolTip.visible: hovered
        ToolTip.delay: 1000
        ToolTip.timeout: Global.toolTipTimeout
        ToolTip.text: qsTr("<b>Filter out small regions marked as obstacle.</b><br><br>"
                           + "Measurement errors from the laser scanner can result in very small<br>"
                           + "regions marked as obstacle.")
    }
}
