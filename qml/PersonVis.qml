// A person the robot's tracker sees, as a blue disc centred on its position; a yellow ring
// marks the person the robot follows. Releasing the pointer on it asks the fleet to follow
// that person.
import QtQuick 2.15
import ambrix.myambrix4 1.0
import "Constants.js" as Global

Rectangle {
    id: personVis
    objectName: "personVis"

    property bool glow: false
    property int robotId: -1
    property int personId: -1
    // The person's own position in map metres, as the tracker reported it.
    property real mapX: 0
    property real mapY: 0

    width: 40
    height: 40
    radius: 20
    color: "blue"
    opacity: 0.8
    visible: false
    x: Global.m2px(mapX) - width / 2
    y: Global.m2py(mapY) - height / 2

    Rectangle {
        id: selectionRect
        objectName: "selectionRect"
        anchors.centerIn: parent
        width: 60
        height: 60
        radius: 30
        color: "transparent"
        border.width: 10
        border.color: "yellow"
        visible: personVis.glow
    }

    MouseArea {
        id: personMouseArea
        objectName: "personMouseArea"
        anchors.fill: parent
        z: 1
        onReleased: {
            console.debug("Person " + personVis.personId + " at robot " + personVis.robotId)
            MyAmbrix4.startPersonTracking(personVis.robotId, personVis.mapX, personVis.mapY)
        }
    }
}
