// A modal message over the whole window, made at run time with its properties given at
// creation: a question with an accept and a cancel image, optionally a one-line input that
// only keeps text matching a pattern. It destroys itself after either image was clicked.
import QtQuick 2.15

Item {
    id: messageBox
    objectName: "messageBox"

    property var acceptedCallback: null
    property var rejectedCallback: null
    property string text: ""
    property bool textInputEnabled: false
    property string textInputDefaultText: ""
    property string textInputText: ""
    property string textInputRegExp: ".*"
    property int textInputMinimumLength: 1

    readonly property int _inputRowHeight: textInputEnabled ? 50 : 0
    property string _lastValidText: ""
    property bool _acceptEnabled: true

    z: 100
    anchors.fill: parent

    // Closed by either image (or by whoever calls finish()), before it is destroyed.
    signal finished()

    function finish(callback) {
        if (callback)
            callback()
        finished()
        messageBox.destroy()
    }

    function takeInput(input) {
        if (new RegExp(textInputRegExp, "g").test(input.text)) {
            _lastValidText = input.text
            textInputText = input.text
        } else if (input.text !== _lastValidText) {
            input.text = _lastValidText
        }
        _acceptEnabled = !textInputEnabled || input.text.length >= textInputMinimumLength
    }

    Rectangle {
        z: 1
        anchors.fill: parent
        color: "black"
        opacity: 0.2
    }

    MouseArea {
        z: 5
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    Rectangle {
        id: panel
        objectName: "messagePanel"
        z: 10
        width: 300
        // Grows with a message of more than two or three lines.
        height: 20 + message.height + 60 + messageBox._inputRowHeight
        anchors.centerIn: parent
        color: "black"

        // A notice may quote a peer's text: a word longer than a line is broken where it does
        // not fit, and lines beyond what the window holds are elided, so the box stays inside
        // the window.
        Text {
            id: message
            objectName: "message"
            x: 20
            y: 20
            width: panel.width - 40
            height: Math.max(50, implicitHeight)
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 16
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: Math.max(2, Math.floor((messageBox.height - 20 - 60 - messageBox._inputRowHeight)
                                                     / messageMetrics.lineSpacing))
            textFormat: Text.StyledText
            text: messageBox.text

            FontMetrics {
                id: messageMetrics
                font: message.font
            }
        }

        Rectangle {
            x: 20
            anchors.top: message.bottom
            width: panel.width - 40
            height: 50
            color: "black"
            visible: messageBox.textInputEnabled

            MyTextField {
                id: input
                objectName: "textInput"
                anchors.fill: parent
                anchors.margins: 10
                enabled: messageBox.textInputEnabled
                onTextChanged: messageBox.takeInput(input)
                Component.onCompleted: {
                    text = messageBox.textInputDefaultText
                    messageBox.takeInput(input)
                    if (messageBox.textInputEnabled)
                        forceActiveFocus()
                }
            }
        }

        Image {
            id: cancelImage
            objectName: "cancelImage"
            width: 50
            height: 50
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            source: "/cancelbutton"
            visible: messageBox.rejectedCallback !== null

            MouseArea {
                anchors.fill: parent
                onClicked: messageBox.finish(messageBox.rejectedCallback)
            }
        }

        Image {
            id: acceptImage
            objectName: "acceptImage"
            width: 50
            height: 50
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            source: "/acceptbutton"
            visible: messageBox.acceptedCallback !== null
            enabled: messageBox._acceptEnabled
            opacity: enabled ? 1 : 0.5

            MouseArea {
                anchors.fill: parent
                onClicked: messageBox.finish(messageBox.acceptedCallback)
            }
        }
    }
}
