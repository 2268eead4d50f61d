// A clickable area with a tooltip: reports left, right and double clicks with itself as the
// caller, and fades while disabled. Tooltips go through the `appToolTip` of its context.
import QtQuick 2.15

Rectangle {
    id: widget

    property bool mouseEnabled: opacity > 0
    property bool mouseOver: mouseArea.containsMouse && mouseEnabled
    property string toolTip: ""
    property bool instantToolTip: false
    property alias children: mouseArea.children
    property alias pressed: mouseArea.pressed
    property alias mouseArea: mouseArea

    signal clicked(var caller)
    signal doubleClicked(var caller)
    signal rightClicked(var caller)

    width: 100
    height: 62
    color: "transparent"
    visible: opacity > 0
    opacity: enabled ? 1 : 0.5

    Behavior on opacity { NumberAnimation { duration: 200 } }

    Timer {
        id: toolTipTimer
        interval: 500
        onTriggered: {
            if (!widget.mouseOver)
                return
            appToolTip.text = widget.toolTip
            appToolTip.show(widget)
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        propagateComposedEvents: true
        enabled: widget.mouseEnabled

        onClicked: {
            if (mouse.button === Qt.RightButton) {
                widget.rightClicked(widget)
            } else {
                widget.forceActiveFocus()
                widget.clicked(widget)
            }
        }
        onDoubleClicked: {
            if (mouse.button !== Qt.LeftButton)
                return
            widget.forceActiveFocus()
            widget.doubleClicked(widget)
        }
        onEntered: {
            if (widget.instantToolTip && widget.toolTip !== "") {
                appToolTip.text = widget.toolTip
                appToolTip.show(widget)
            }
        }
        onExited: {
            if (widget.instantToolTip)
                appToolTip.close()
        }
        onPositionChanged: {
            if (widget.instantToolTip)
                return
            appToolTip.close()
            if (widget.toolTip !== "")
                toolTipTimer.restart()
        }
    }
}
