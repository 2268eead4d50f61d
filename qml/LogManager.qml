// A robot's log manager, a page over the whole window: lists the robot's log files and
// downloads one of them, with its progress, into the user's download folder.
import QtQuick 2.15
import QtQuick.Controls 2.15
import ambrix.noticeboard 1.0
import ambrix.utils 1.0
import "controls" as Controls
import "Constants.js" as Global

Rectangle {
    id: page
    objectName: "page"

    property var robotData: null

    readonly property int _textPointSize: Qt.platform.os === "windows" ? 12 : 14
    // Between a download's first status and its last: what the page says of it while the page
    // goes with its robot.
    property bool _downloading: false
    property int _robotId: -1

    anchors.fill: parent
    color: "#05CDCDCD"

    onRobotDataChanged: if (!robotData) page.destroy()
    Component.onCompleted: {
        if (!robotData) {
            page.destroy()
            return
        }
        _robotId = robotData.id
        robotData.getLogList()
    }

    function takeStatus(status) {
        logListView.enabled = false
        _downloading = status.ERROR === undefined && status.FILENAME === undefined
        if (status.ERROR !== undefined)
            progressItem.text = status.ERROR
        else if (status.FILENAME !== undefined) {
            progressItem.text = qsTr("Log downloaded to")
            progressItem.fullFilePath = status.FILENAME
        } else if (status.STATUS === "compressing") {
            if (status.LASTADDED !== undefined)
                progressItem.text = status.LASTADDED
        } else {
            progressItem.text = Math.round(100 * status.DOWNLOADPROGRESS) + "%"
        }
        progressItem.progress = status.DOWNLOADPROGRESS !== undefined ? status.DOWNLOADPROGRESS : 0
    }

    // The download ended with its connection (the box says so): the list is the operator's
    // again.
    function takeEnd() {
        _downloading = false
        logListView.enabled = true
        progressItem.text = ""
        progressItem.progress = 0
        progressItem.fullFilePath = ""
    }

    Connections {
        target: page.robotData
        function onLogListChanged(logList) { logListView.model = logList }
        function onDownloadLogStatusChanged(status) { page.takeStatus(status) }
        function onDownloadLogEnded() { page.takeEnd() }
        // The robot is going: so is its page, and a download it showed.
        function onRemoved() {
            if (page._downloading)
                NoticeBoard.showPlain(qsTr("Robot %1 left the fleet: its log download stopped.").arg(page._robotId))
            page.robotData = null
        }
    }

    Rectangle {
        id: panel
        anchors.fill: parent
        anchors.margins: 50
        radius: 5
        color: "#D9DADA"

        // Beneath the panel's controls: a click on the panel, a label or a disabled button ends
        // here, not in the scene below.
        PointerCatcher { objectName: "panelPointer" }

        Column {
            anchors.fill: parent

            Row {
                id: header
                width: parent.width
                height: 40

                Item { width: 10; height: 40 }
                Controls.ToolButton {
                    id: doneButton
                    objectName: "doneButton"
                    width: 40
                    height: 40
                    text: qsTr("Done")
                    textColor: "#00A0E3"
                    backgroudColor: "transparent"
                    fontSize: page._textPointSize
                    clickedCallback: onClicked
                    function onClicked() {
                        if (page.robotData)
                            page.robotData.stopLogAction()
                        page.destroy()
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 1000
                    ToolTip.timeout: Global.toolTipTimeout
                    ToolTip.text: qsTr("Done")
                }
                Text {
                    objectName: "logManagerTitle"
                    width: header.width - 10 - 40 - 40
                    height: 40
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "black"
                    font.bold: true
                    font.pointSize: 12
                    textFormat: Text.PlainText
                    text: qsTr("Logs of robot ") + (page.robotData ? page.robotData.id : "")
                }
                Item { width: 40; height: 40 }
            }

            Rectangle {
                width: parent.width
                height: 2
                color: "black"
            }

            Item {
                width: parent.width
                height: parent.height - header.height - 2

                ListView {
                    id: logListView
                    objectName: "logListView"
                    anchors.fill: parent
                    anchors.margins: 5
                    clip: true

                    delegate: Row {
                        width: logListView.width
                        height: 50
                        spacing: 10

                        readonly property var entry: modelData

                        Controls.ToolButton {
                            id: downloadButton
                            objectName: "downloadButton"
                            width: 40
                            height: 40
                            anchors.verticalCenter: parent.verticalCenter
                            source: "/icons/download.png"
                            backgroudColor: "transparent"
                            clickedCallback: onClicked
                            function onClicked() {
                                if (page.robotData)
                                    page.robotData.downloadLog(String(entry.TYPE), String(entry.NAME))
                            }
                            // The log's name is the robot's text.
                            Controls.PlainToolTip {
                                visible: downloadButton.hovered
                                delay: 1000
                                timeout: Global.toolTipTimeout
                                text: qsTr("Download") + " " + entry.SHOWNNAME
                            }
                        }
                        LogText {
                            objectName: "logNameText"
                            width: (parent.width - 40 - 40 - 3 * parent.spacing) / 2
                            text: (entry.ISCURRENT === true ? "*" : "") + entry.SHOWNNAME + " " + entry.SHOWNTYPE
                        }
                        LogText {
                            width: 40
                            text: String(entry.NUMCRASHES)
                        }
                        LogText {
                            width: (parent.width - 40 - 40 - 3 * parent.spacing) / 2
                            text: String(entry.DATE)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: progressItem
        objectName: "progressItem"

        property real progress: 0
        property string text: ""
        property string fullFilePath: ""

        anchors.left: page.left
        anchors.right: page.right
        anchors.verticalCenter: page.verticalCenter
        anchors.margins: 20
        height: 200
        color: "#05CDCDCD"
        visible: !logListView.enabled

        // It reaches beyond the panel at both sides.
        PointerCatcher { objectName: "progressPointer" }

        ProgressBar {
            id: progressBar
            anchors.fill: parent
            anchors.margins: 10
            padding: 2
            value: progressItem.progress

            background: Rectangle {
                implicitWidth: 200
                implicitHeight: 80
                color: "#e6e6e6"
                radius: 3
            }
            contentItem: Item {
                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: "#17a81a"
                }
            }
        }

        // Above the file's path once there is one, which may take more than one line.
        Text {
            objectName: "progressText"
            z: 10
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: showButton.visible ? undefined : parent.verticalCenter
            anchors.bottom: showButton.visible ? showButton.top : undefined
            anchors.bottomMargin: 5
            color: "black"
            font.pointSize: 12
            font.bold: false
            textFormat: Text.PlainText
            text: progressItem.text
        }

        Controls.ToolButton {
            id: showButton
            objectName: "showButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 50
            anchors.rightMargin: 50
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 0.5 * parent.height - 40
            // As high as the path's lines: it grows upwards, and the text above it with it.
            height: Math.max(40, textHeight + 10)
            visible: progressItem.fullFilePath !== ""
            text: progressItem.fullFilePath
            textColor: "darkblue"
            backgroudColor: "transparent"
            hoveredColor: "transparent"
            fontSize: page._textPointSize
            clickedCallback: onClicked
            function onClicked() {
                Utils.showInFolder(progressItem.fullFilePath)
                logListView.enabled = true
                progressItem.fullFilePath = ""
            }
            // The file is named after the log, whose name is the robot's text.
            Controls.PlainToolTip {
                visible: showButton.hovered
                delay: 1000
                timeout: Global.toolTipTimeout
                text: qsTr("Show") + " " + progressItem.fullFilePath + " " + qsTr("in file brwoser")
            }
        }
    }

    // Takes the pointer where the page draws: presses, the wheel, and the hover (so that no tool
    // tip of what lies beneath shows over the page).
    component PointerCatcher: MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    component LogText: Text {
        height: 50
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "black"
        font.pixelSize: 12
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}
