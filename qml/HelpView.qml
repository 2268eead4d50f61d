// The help pages in a view of their own, with the version and the help button below them.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.appsettings 1.0
import ambrix.help 1.0
import "platformwebview" as Platform
import "Constants.js" as Global

Rectangle {
    id: helpView

    color: "black"

    Column {
        anchors.fill: parent

        Platform.MyWebView {
            id: helpViewItem
            objectName: "helpViewItem"
            width: parent.width
            height: parent.height - bar.height

            // The language goes through the help object's list, so the setting can only pick
            // pages that exist.
            function showPages() {
                url = helpFilesBaseUrl + "/output/" + Help.pageLanguage(AppSettings.language) + "/index.html"
            }

            onVisibleChanged: if (visible) showPages()
            Component.onCompleted: if (visible) showPages()
        }

        Item {
            id: bar
            width: parent.width
            height: Global.toolbarHeight

            Text {
                objectName: "versionText"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 5
                width: 150
                height: 30
                color: "white"
                font.bold: true
                font.pixelSize: 12
                textFormat: Text.PlainText
                text: "Version\n" + AmbrixVersion
            }

            ModeButton {
                id: helpButton
                objectName: "helpButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: Global.toolbarHeight
                height: Global.toolbarHeight
                orientation: Qt.BottomEdge
                source: "/help"
                selected: mainWindow.helpOverlayVisible
                clickedCallback: onClicked
                function onClicked() { mainWindow.helpOverlayVisible = !mainWindow.helpOverlayVisible }

                ToolTip.visible: hovered
                ToolTip.delay: 1000
                ToolTip.timeout: Global.toolTipTimeout
                ToolTip.text: (selected ? qsTr("Hide") : qsTr("Show")) + qsTr(" help pages.")
            }
        }
    }
}
