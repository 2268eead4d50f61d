// The persons a robot's tracker sees: a pool of person items, grown as persons appear (up to
// maxPersonItems) and reused for every update; the first ones show the latest persons.
import QtQuick 2.15

Item {
    id: personTrackerVis
    objectName: "personTrackerVis"

    property var robotData: null
    property var personItems: []
    property int maxPersonItems: 10

    property Component _personComponent: null

    function update() {
        var persons = robotData ? robotData.smartPersonTrackerData() : []
        var shown = Math.min(persons.length, maxPersonItems)
        // Most robots see a person or two: the items are made when first needed, as the
        // hundreds of robots of a large fleet would otherwise hold thousands of hidden ones.
        if (personItems.length < shown) {
            var items = personItems
            while (items.length < shown)
                items.push(_personComponent.createObject(personTrackerVis, {"personId": items.length}))
            personItems = items
        }
        for (var i = 0; i < personItems.length; ++i) {
            var item = personItems[i]
            if (i < shown) {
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

    Component.onCompleted: _personComponent = Qt.createComponent("PersonVis.qml")
    Component.onDestruction: {
        for (var i = 0; i < personItems.length; ++i)
            personItems[i].destroy()
    }

    Connections {
        target: personTrackerVis.robotData
        function onSmartPersonTrackerDataChanged() { personTrackerVis.update() }
    }
}
