// A radio button with a white label for the dark panels. It has no exclusive group: the
// documents that show several keep the choice exclusive through the value they write.
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

RadioButton {
    id: radioButtonItem

    text: "My title"

    ReleaseClick { target: radioButtonItem }

    style: RadioButtonStyle {
        label: Text {
            text: control.text
            color: "white"
            textFormat: Text.PlainText
        }
    }
}
