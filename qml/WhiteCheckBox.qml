// A check box with a white label, for the dark popovers. Given a `labelWidth`, a longer label
// wraps within it instead of running past the popover's edge.
import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "controls" as Controls

CheckBox {
    id: checkBox

    // 0: the label is as wide as its text.
    property real labelWidth: 0

    Controls.ReleaseClick { target: checkBox }

    style: CheckBoxStyle {
        // The style sizes the box by its label's implicit width, which a wrapped text does not
        // lower: the holder offers the wrapped width instead.
        label: Item {
            implicitWidth: control.labelWidth > 0 ? Math.min(labelText.implicitWidth, control.labelWidth)
                                                  : labelText.implicitWidth
            implicitHeight: labelText.height
            baselineOffset: labelText.baselineOffset

            Text {
                id: labelText
                width: parent.width
                text: control.text
                color: "white"
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
            }
        }
    }
}
