// The connect button of the main toolbar, which doubles as the indicator of the fleet-master
// connection: a still sprite while disconnected, the running sprite while connecting, the
// connected picture once connected.
import QtQuick 2.15
import ambrix.mycom 1.0
import "Constants.js" as Global

ModeButton {
    id: connectButton
    objectName: "connectButton"

    source: ""
    orientation: Qt.BottomEdge

    // Connection status of MyCom: 0 disconnected, 1 connecting, 2 connected; any other value
    // changes nothing.
    function showStatus(connectionStatus) {
        if (connectionStatus < 0 || connectionStatus > 2)
            return
        connectingSprite.running = connectionStatus === 1
        // A sprite that stops stays on the frame its run had reached, the plug halves perhaps
        // joined; stopped, it shows its first frame, as before any connection.
        if (!connectingSprite.running)
            connectingSprite.currentFrame = 0
        connectingSprite.visible = connectionStatus !== 2
        connectedImage.visible = connectionStatus === 2
    }

    // The popover shows next to the button, so it is told where the button is.
    function onClicked() {
        mainWindow.popoverCallerRect = connectButton.mapToItem(mainItem, 0, 0, connectButton.width,
                                                               connectButton.height)
        mainWindow.popoverMode = Global.popoverConnectVisible
    }
    clickedCallback: onClicked

    AnimatedSprite {
        id: connectingSprite
        objectName: "connectingSprite"
        z: 1
        anchors.fill: parent
        source: "/connecting"
        frameCount: 6
        frameWidth: 150
        frameHeight: 150
        frameDuration: 500
        running: false
    }

    Image {
        id: connectedImage
        objectName: "connectedImage"
        z: 2
        anchors.fill: parent
        source: "/connected"
        fillMode: Image.PreserveAspectFit
        visible: false
    }

    Connections {
        target: MyCom
        function onConnectionStatusChanged(connectionStatus) { connectButton.showStatus(connectionStatus) }
    }
}
