// The button of every toolbar: an image with an optional text over it. A click is a press
// followed by a release anywhere, so a button that slides away under the finger still acts.
import QtQuick 2.15
import QtQuick.Controls 2.15

Rectangle {
    id: toolButton
    objectName: "toolButton"

    property bool active: true
    property var clickedCallback: null
    property bool hovered: false
    property string source: ""
    property real sourceRotation: 0
    property string text: ""
    property string textColor: "white"
    property int fontSize: Qt.platform.os === "windows" ? 8 : 10
    property string backgroudColor: "black"
    property string hoveredColor: "#303050"

    color: hovered ? hoveredColor : backgroudColor

    // The attached tooltip takes its text when it is asked to show, at the start of its delay,
    // and passes later changes on only once it is up: a toggle clicked during the delay would
    // then name the action of the state before the click. While the one shared tooltip waits
    // to show for this button, it gets the current text. Not hovered, nothing waits, and the
    // shared tooltip is not made just for this.
    ToolTip.onTextChanged: {
        if (hovered && ToolTip.toolTip.parent === toolButton)
            ToolTip.toolTip.text = ToolTip.text
    }

    Image {
        anchors.fill: parent
        source: toolButton.source
        rotation: toolButton.sourceRotation
    }

    // The height of the text as laid out in the button's width, for a button that grows with it.
    readonly property real textHeight: label.contentHeight

    Text {
        id: label
        z: 5
        anchors.fill: parent
        anchors.margins: 5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        font.bold: false
        font.pointSize: toolButton.fontSize
        color: toolButton.textColor
        text: toolButton.text
        textFormat: Text.PlainText
    }

    Rectangle {
        z: 10
        anchors.fill: parent
        color: "black"
        opacity: 0.6
        visible: !toolButton.enabled
    }

    MouseArea {
        id: mouseArea
        z: 20
        anchors.fill: parent
        hoverEnabled: true
        enabled: toolButton.active

        property bool pressedOnButton: false

        onPressed: pressedOnButton = true
        onReleased: {
            if (pressedOnButton && toolButton.clickedCallback)
                toolButton.clickedCallback()
            pressedOnButton = false
        }
        onCanceled: pressedOnButton = false
        // Hovered only as the window reports the pointer over the button. A button that appears
        // under a resting pointer (its toolbar shown again) counts itself as entered without the
        // window knowing; when something then opens over it, such as a message box, the window
        // tells the box of the pointer and never tells the button that it left. The window's
        // own reports come with the pointer's position.
        onMouseXChanged: toolButton.hovered = containsMouse
        onMouseYChanged: toolButton.hovered = containsMouse
        onExited: toolButton.hovered = false
    }
}
