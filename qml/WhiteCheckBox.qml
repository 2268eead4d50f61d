// A check box with a white label, for the dark popovers.
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

CheckBox {
    style: CheckBoxStyle {
        label: Text {
            text: control.text
            color: "white"
            textFormat: Text.PlainText
        }
    }
}
