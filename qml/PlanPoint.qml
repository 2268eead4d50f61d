// One point of a navigation plan, centred on its position.
import QtQuick 2.15

Rectangle {
    property real cost: 0

    width: 20
    height: 20
    radius: 10
    color: "green"
    opacity: 0.8
    visible: false
}
