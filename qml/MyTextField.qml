// A text field for the dialogs: black text on a white field with a thin dark frame.
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

TextField {
    style: TextFieldStyle {
        textColor: "black"
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            radius: 2
            border.color: "#333"
            border.width: 1
        }
    }
}
