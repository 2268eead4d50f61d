// The toolbar of the selected corner of a navigation area in the path-network editor: close,
// remove the corner (only while the area keeps three or more) or the whole area.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ambrix.navareacontainer 1.0
import "controls" as Controls
import "Constants.js" as Global

Item {
    id: navAreaToolBar

    // The selected corner, and its area; null while nothing (or no corner) is selected.
    readonly property var _point: mainWindow.currentNavAreaPoint && mainWindow.currentNavAreaPoint.area
                                  ? mainWindow.currentNavAreaPoint : null
    readonly property var _area: _point ? _point.area : null

    width: grid.width
    height: grid.height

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
                mainWindow.currentNavAreaPoint = null
                mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Hide navigation area toolbar.")
        }

        Controls.ToolButton {
            id: removeNavAreaNodeButton
            objectName: "removeNavAreaNodeButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/removepathnode"
            enabled: navAreaToolBar._area ? navAreaToolBar._area.count > 3 : false
            function onClicked() {
                var point = navAreaToolBar._point
                if (!point)
                    return
                var area = point.area
                area.removePoint(point)
                var points = area.points
                mainWindow.currentNavAreaPoint = points.length > 0 ? points[0] : null
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Remove navigation area node.")
        }

        Controls.ToolButton {
            id: removeNavAreaButton
            objectName: "removeNavAreaButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/removepath"
            function onClicked() {
                if (navAreaToolBar._point)
                    NavAreaContainer.removeArea(navAreaToolBar._point.area)
                mainWindow.currentNavAreaPoint = null
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Remove navigation area.")
        }
    }
}
