// A robot's signal lamp: green, yellow and red from top to bottom, each lit while the robot
// reports it on.
import QtQuick 2.15
import QtQuick.Layouts 1.15

Rectangle {
    id: robotLamp
    objectName: "robotLamp"

    property var robotData: null

    width: 20
    height: 60
    color: "black"

    component Lamp: Rectangle {
        id: lamp
        property bool lit: false
        property color onColor
        property color offColor

        Layout.fillWidth: true
        Layout.fillHeight: true
        state: lit ? "on" : "off"
        states: [
            State { name: "on"; PropertyChanges { target: lamp; color: lamp.onColor } },
            State { name: "off"; PropertyChanges { target: lamp; color: lamp.offColor } }
        ]
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        Lamp {
            id: greenLamp
            objectName: "greenLamp"
            lit: robotLamp.robotData ? robotLamp.robotData.greenLamp : false
            onColor: "#00FF00"
            offColor: "#006300"
        }
        Lamp {
            id: yellowLamp
            objectName: "yellowLamp"
            lit: robotLamp.robotData ? robotLamp.robotData.yellowLamp : false
            onColor: "#FFD800"
            offColor: "#776300"
        }
        Lamp {
            id: redLamp
            objectName: "redLamp"
            lit: robotLamp.robotData ? robotLamp.robotData.redLamp : false
            onColor: "#ff0000"
            offColor: "#7F0000"
        }
    }
}
