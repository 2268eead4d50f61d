// The splash picture with the version; it hides itself after a while or when clicked.
import QtQuick 2.15

Item {
    id: splash

    property int timeoutInterval: 2000
    signal timeout()

    function finish() {
        if (!visible)
            return
        visible = false
        timeout()
    }

    width: splashImage.width
    height: splashImage.height

    Image {
        id: splashImage
        objectName: "splashImage"
        anchors.centerIn: parent
        source: "/splash"

        Text {
            objectName: "versionText"
            y: 70
            width: splashImage.width
            height: 30
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "black"
            font.bold: true
            font.pixelSize: 20
            textFormat: Text.PlainText
            text: "Version: " + AmbrixVersion
        }
        MouseArea {
            anchors.fill: parent
            onClicked: splash.finish()
        }
    }

    Timer {
        interval: splash.timeoutInterval
        running: true
        repeat: false
        onTriggered: splash.finish()
    }
}
