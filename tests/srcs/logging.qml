// Writes one scene debug line and one scene warning when it is made.
import QtQuick 2.15

Item {
    Component.onCompleted: {
        console.log("scene debug line from logging.qml")
        console.warn("scene warning from logging.qml")
    }
}
