// Inside a check box or radio button: a release that toggled the control is its click, as a
// short click's release is. The control toggles on any release over it, but its mouse area
// reports no click for the release of a long press (or the second of a double click), and a
// handler of the click, which acts on the new state, never learnt of the change: the control
// showed a choice the console did not take.
import QtQuick 2.15

QtObject {
    id: releaseClick

    property Item target
    property bool checkedAtPress: false
    property bool clickSeen: false

    function clickIfNone(control) {
        if (!clickSeen && control === target)
            control.clicked()
    }

    property Connections watch: Connections {
        target: releaseClick.target

        function onPressedChanged() {
            var control = releaseClick.target
            if (control.pressed) {
                releaseClick.checkedAtPress = control.checked
                releaseClick.clickSeen = false
            } else if (control.checked !== releaseClick.checkedAtPress) {
                // A click of its own, where there is one, comes right after this change.
                Qt.callLater(releaseClick.clickIfNone, control)
            }
        }
        function onClicked() { releaseClick.clickSeen = true }
    }
}
