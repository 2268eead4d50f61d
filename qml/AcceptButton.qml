// A small accept mark for the corner of a panel; every click toggles `clicked`.
import QtQuick 2.15

Image {
    id: acceptImage

    property bool clicked: false

    width: 20
    height: 20
    anchors.topMargin: 3
    anchors.rightMargin: 3
    source: "/accept"

    MouseArea {
        anchors.fill: parent
        onClicked: acceptImage.clicked = !acceptImage.clicked
    }
}
