// One point of a laser scan, centred on its position; yellow where the beam came back bright.
import QtQuick 2.15

Rectangle {
    property bool glow: false

    width: 4
    height: 4
    color: glow ? "yellow" : "red"
    opacity: 0.8
    visible: false
}
