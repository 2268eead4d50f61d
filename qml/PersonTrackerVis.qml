// The persons a robot's tracker sees: a pool of person items made once, of which the first
// ones show the latest persons.
import QtQuick 2.15

Item {
    id: personTrackerVis
    objectName: "personTrackerVis"

    property var robotData: null
    property var personItems: []
    property int maxPersonItems: 10

    function update() {
        var persons = robotData ? robotData.smartPersonTrackerData() : []
        for (var i = 0; i < personItems.length; ++i) {
            var item = personItems[i]
            if (i < persons.length) {
                item.robotId = robotData.id
                item.mapX = persons[i].x
                item.mapY = persons[i].y
                item.glow = persons[i].selected
                item.visible = true
            } else {
                item.visible = false
            }
        }
    }

    Component.onCompleted: {
        var component = Qt.createComponent("PersonVis.qml")
        var items = []
        for (var i = 0; i < maxPersonItems; ++i)
            items.push(component.createObject(personTrackerVis, {
                "robotId": robotData ? robotData.id : -1, "personId": i }))
        personItems = items
    }
    Component.onDestruction: {
        for (var i = 0; i < personItems.length; ++i)
            personItems[i].destroy()
    }

    Connections {
        target: personTrackerVis.robotData
        function onSmartPersonTrackerDataChanged() { personTrackerVis.update() }
    }
}
