// A text field for the dialogs: black text on a white field with a thin dark frame. Disabled,
// it is greyed, so that a field which takes no input does not look as if it did.
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

TextField {
    style: TextFieldStyle {
        textColor: control.enabled ? "black" : "#555"
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            radius: 2
            color: control.enabled ? "white" : "#9a9a9a"
            border.color: "#333"
            border.width: 1
        }
    }
}
