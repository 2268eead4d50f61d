// A tool tip that shows its text as it is, for a text that holds a peer's string (a robot's
// log name, the fleet's job error). The style's shared tool tip takes a text that looks like
// markup as markup, which the console's own tips use; a peer's markup would be drawn, and
// an image it names fetched from wherever it points.
import QtQuick 2.15
import QtQuick.Controls 2.15

ToolTip {
    id: control

    contentItem: Text {
        text: control.text
        font: control.font
        wrapMode: Text.Wrap
        color: control.palette.toolTipText
        textFormat: Text.PlainText
    }
}
