// A tool tip that shows its text as it is, for a text that holds a peer's string (a robot's
// log name, the fleet's job error). The style's shared tool tip takes a text that looks like
// markup as markup, which the console's own tips use; a peer's markup would be drawn, and
// an image it names fetched from wherever it points.
//
// A peer's text may also be longer than the window holds: the tip is never wider than the
// window, breaks a word that does not fit on a line, and elides the lines the window has no
// room for, so it lies wholly inside the window.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

ToolTip {
    id: control

    readonly property real _windowWidth: label.Window.width
    readonly property real _windowHeight: label.Window.height

    width: _windowWidth > 0 ? Math.min(implicitWidth, _windowWidth - 2 * margins) : implicitWidth

    contentItem: Text {
        id: label
        text: control.text
        font: control.font
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: control._windowHeight > 0
                          ? Math.max(1, Math.floor((control._windowHeight - 2 * (control.margins + control.padding))
                                                   / metrics.lineSpacing))
                          : 1000
        color: control.palette.toolTipText
        textFormat: Text.PlainText

        FontMetrics {
            id: metrics
            font: label.font
        }
    }
}
