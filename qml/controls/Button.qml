// A push button of the dialogs: light grey, darker while pressed.
import QtQuick 2.15
import QtQuick.Controls 2.15

Button {
    id: control

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 25
        radius: 4
        border.color: "#888"
        border.width: control.activeFocus ? 2 : 1
        gradient: Gradient {
            GradientStop { position: 0.0; color: control.pressed ? "#ccc" : "#eee" }
            GradientStop { position: 1.0; color: control.pressed ? "#aaa" : "#ccc" }
        }
    }
}
