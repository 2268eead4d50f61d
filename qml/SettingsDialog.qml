// The settings popover: display switches of the main window and of the stored preferences,
// the map rotation, the language of the help pages and the debug drawings. Each check box
// takes its state once, when the popover is made, and writes every change back at once.
import QtQuick 2.15
import QtQuick.Layouts 1.15
import ambrix.appsettings 1.0
import ambrix.debugobjects 1.0
import "controls" as Controls

PopoverBase {
    id: settingsDialog

    title: qsTr("Settings")
    width: 270
    height: 710

    // The check boxes of the popover: their labels wrap within the width of what holds them
    // (the indicator and its gap take the rest).
    component SettingCheckBox: WhiteCheckBox {
        labelWidth: parent ? parent.width - 30 : 0
    }

    Column {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30
        spacing: 5

        SettingCheckBox {
            id: showPathCorridor
            objectName: "showPathCorridor"
            text: qsTr("Show path corridor")
            Component.onCompleted: checked = mainWindow.showPathCorridor
            onCheckedChanged: mainWindow.showPathCorridor = checked
        }
        SettingCheckBox {
            id: showPathNodeIs
            objectName: "showPathNodeIs"
            text: qsTr("Show path node id")
            Component.onCompleted: checked = mainWindow.pathNodeIdNumberVisible
            onCheckedChanged: mainWindow.pathNodeIdNumberVisible = checked
        }
        SettingCheckBox {
            id: showPathStatusNodeId
            objectName: "showPathStatusNodeId"
            text: qsTr("Show path status node id")
            Component.onCompleted: checked = mainWindow.pathStatusNodeIdNumberVisible
            onCheckedChanged: mainWindow.pathStatusNodeIdNumberVisible = checked
        }
        SettingCheckBox {
            id: showGridItem
            objectName: "showGridItem"
            text: qsTr("Show grid")
            Component.onCompleted: checked = AppSettings.gridVisible
            onCheckedChanged: AppSettings.gridVisible = checked
        }
        SettingCheckBox {
            id: showGridLabelsItem
            objectName: "showGridLabelsItem"
            text: qsTr("Show grid labels")
            Component.onCompleted: checked = AppSettings.gridLabelsVisible
            onCheckedChanged: AppSettings.gridLabelsVisible = checked
        }
        SettingCheckBox {
            id: showJobListItem
            objectName: "showJobListItem"
            text: qsTr("Show job list")
            Component.onCompleted: checked = AppSettings.showJobList
            onCheckedChanged: AppSettings.showJobList = checked
        }
        SettingCheckBox {
            id: animationsEnabledItem
            objectName: "animationsEnabledItem"
            text: qsTr("Enable animations (high CPU load!!)")
            Component.onCompleted: checked = AppSettings.animationsEnabled
            onCheckedChanged: AppSettings.animationsEnabled = checked
        }

        // The rotation buttons stand on a line of their own under their check box: beside it
        // they would cover the end of its label.
        Item {
            objectName: "rotateMapBox"
            width: parent.width
            height: rotateMapItem.height + 5 + rotateRow.height

            SettingCheckBox {
                id: rotateMapItem
                objectName: "rotateMapItem"
                anchors.left: parent.left
                anchors.top: parent.top
                text: qsTr("Rotate map")
                Component.onCompleted: checked = AppSettings.rotateMap
                onCheckedChanged: AppSettings.rotateMap = checked
            }
            Row {
                id: rotateRow
                objectName: "rotateRow"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 5
                Repeater {
                    model: [10, 1, -1, -10]
                    Controls.Button {
                        objectName: "rotateBy" + modelData
                        width: 40
                        leftPadding: 0
                        rightPadding: 0
                        text: (modelData > 0 ? "+" : "") + modelData
                        onClicked: AppSettings.mapRotationDeg = AppSettings.mapRotationDeg + modelData
                    }
                }
            }
        }

        RowLayout {
            id: languageLayout
            objectName: "languageLayout"
            width: parent.width

            Text {
                color: "white"
                textFormat: Text.PlainText
                text: qsTr("Language")
            }
            Repeater {
                model: ["de", "en"]
                Controls.RadioButton {
                    id: languageButton
                    objectName: "language_" + modelData
                    text: modelData

                    function takeLanguage() { checked = AppSettings.language === modelData }

                    Component.onCompleted: takeLanguage()
                    // A click on the checked one would clear it: the setting keeps it.
                    onCheckedChanged: {
                        if (checked)
                            AppSettings.language = modelData
                        else
                            takeLanguage()
                    }
                    Connections {
                        target: AppSettings
                        function onLanguageChanged() { languageButton.takeLanguage() }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 2
            color: "white"
        }

        SettingCheckBox {
            id: showDebugVisCheckBox
            objectName: "showDebugVisCheckBox"
            text: qsTr("Show debug objects")
            Component.onCompleted: checked = AppSettings.showDebugVis
            onCheckedChanged: AppSettings.showDebugVis = checked
        }
        Controls.Button {
            id: resetDebugVisButton
            objectName: "resetDebugVisButton"
            width: parent.width
            text: qsTr("Reset debug objects")
            onClicked: DebugObjects.reset()
        }
    }
}
