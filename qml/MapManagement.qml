// The map management view: the maps stored on the fleet master with their previews, the
// default map marked; makes another map the default, deletes one, or begins recording a new
// one. Each change goes to the fleet master, and the list follows the map directory it
// publishes in return.
import QtQuick 2.15
import ambrix.myambrix4 1.0
import "controls" as Controls
import "Constants.js" as Global

Rectangle {
    id: mapManagerRoot

    // The message box that asks for the new map's name.
    property var createNewMapMessageBox: null

    width: 500
    height: 350
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#333333" }
        GradientStop { position: 0.5; color: "#555555" }
        GradientStop { position: 1.0; color: "#333333" }
    }

    function messageBox(properties) {
        var component = Qt.createComponent("MessageBox.qml")
        if (component.status !== Component.Ready) {
            console.warn("MessageBox: " + component.errorString())
            return null
        }
        return component.createObject(mainWindow.contentItem, properties)
    }

    function refresh() {
        mapManager.model = []
        mapManager.model = MyAmbrix4.mapList()
        mapManager.currentIndex = MyAmbrix4.defaultMapIndex()
        updateButtons()
    }

    function updateButtons() {
        var isDefault = mapManager.currentIndex === MyAmbrix4.defaultMapIndex()
        setAsDefaultMapButton.enabled = !isDefault
        deleteMapButton.enabled = !isDefault
    }

    // Asks about the current map and, on accept, acts on that map: by the name shown, and
    // only while the map is still listed, wherever the list has moved it meanwhile.
    function confirmOnCurrentMap(question, action) {
        var name = MyAmbrix4.mapName(mapManager.currentIndex)
        messageBox({
            "text": question(Global.escapeHtml(name)),
            "acceptedCallback": function() {
                var index = MyAmbrix4.mapList().indexOf(name)
                if (index >= 0)
                    action(index)
            },
            "rejectedCallback": function() {}
        })
    }

    function createNewMap() {
        var name = createNewMapMessageBox ? createNewMapMessageBox.textInputText : ""
        createNewMapMessageBox = null
        if (MyAmbrix4.mapListContains(name)) {
            messageBox({
                "text": qsTr("Map with name<br><b>") + Global.escapeHtml(name) + "</b><br>already exists!",
                "rejectedCallback": function() {}
            })
            return
        }
        mainWindow.newMapName = name
        mainWindow.userInteractionMode = Global.selectRobotForMappingUserInteractionMode
    }

    Connections {
        target: MyAmbrix4
        function onMapListChanged() { mapManagerRoot.refresh() }
    }
    Component.onCompleted: refresh()

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 30

        Row {
            anchors.fill: parent
            spacing: 10

            ListView {
                id: mapManager
                objectName: "mapManager"
                anchors.top: parent.top
                anchors.topMargin: 40
                width: content.width - 200
                height: content.height - 100
                focus: true
                boundsBehavior: Flickable.StopAtBounds
                preferredHighlightBegin: 80
                preferredHighlightEnd: 120
                highlightRangeMode: ListView.StrictlyEnforceRange
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: mapManagerRoot.updateButtons()

                highlight: Rectangle {
                    width: 180
                    height: 40
                    radius: 5
                    color: "lightsteelblue"
                    y: mapManager.currentItem ? mapManager.currentItem.y : 0
                    Behavior on y { SpringAnimation { spring: 3; damping: 0.2 } }
                }

                delegate: Item {
                    objectName: "mapEntry_" + index
                    width: 300
                    height: 100

                    readonly property bool isDefault: index === MyAmbrix4.defaultMapIndex()

                    Image {
                        id: preview
                        objectName: "mapPreview"
                        x: 20
                        width: 95
                        height: 95
                        anchors.verticalCenter: parent.verticalCenter
                        cache: false
                        // The name is the fleet's text: encoded, so that the provider gets it
                        // exactly ("%41" is not "A").
                        source: "image://MapProvider/preview-" + encodeURIComponent(modelData)
                    }
                    Text {
                        objectName: "mapName"
                        anchors.left: preview.right
                        anchors.leftMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        color: isDefault ? "red" : "white"
                        font.pixelSize: isDefault ? 20 : 16
                        textFormat: isDefault ? Text.RichText : Text.PlainText
                        text: isDefault ? "<b>" + Global.escapeHtml(modelData) + "</b>" : modelData
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: mapManager.currentIndex = index
                    }
                }
            }

            Column {
                id: buttonLayout
                objectName: "buttonLayout"
                anchors.top: parent.top
                spacing: 5

                Controls.Button {
                    id: setAsDefaultMapButton
                    objectName: "setAsDefaultMapButton"
                    width: 170
                    height: 40
                    text: qsTr("Set as default map")
                    onClicked: mapManagerRoot.confirmOnCurrentMap(function(name) {
                        return qsTr("Do you really want to use map<br><b>") + name + "</b><br>as default map?"
                    }, MyAmbrix4.setDefaultMap)
                }
                Controls.Button {
                    id: deleteMapButton
                    objectName: "deleteMapButton"
                    width: 170
                    height: 40
                    text: qsTr("Delete map")
                    onClicked: mapManagerRoot.confirmOnCurrentMap(function(name) {
                        return qsTr("Do you really want to delete map <br><b>") + name + "</b> ?"
                    }, MyAmbrix4.deleteMap)
                }
                Controls.Button {
                    objectName: "createNewMapButton"
                    width: 170
                    height: 40
                    text: qsTr("Create new map")
                    onClicked: {
                        mapManagerRoot.createNewMapMessageBox = mapManagerRoot.messageBox({
                            "text": qsTr("Enter the name of the new map<br>going to be created:"),
                            "textInputEnabled": true,
                            "textInputDefaultText": "NewMap",
                            "textInputRegExp": "^[a-zA-Z0-9_\\-]*$",
                            "acceptedCallback": function() { mapManagerRoot.createNewMap() },
                            "rejectedCallback": function() { mapManagerRoot.createNewMapMessageBox = null }
                        })
                    }
                }
            }
        }
    }
}
