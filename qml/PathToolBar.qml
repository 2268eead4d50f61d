// The toolbar of the selected path node in the path-network editor: close, remove the node or
// its whole path, insert a node after it, reverse the path, join it with another path ending at
// the same place, split it at the node, and the path's type.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ambrix.path 1.0
import ambrix.pathnetwork 1.0
import "controls" as Controls
import "Constants.js" as Global

Item {
    id: pathToolBar

    // The selected node, and its path; null while nothing (or no node) is selected.
    readonly property var _node: mainWindow.currentPathNode && mainWindow.currentPathNode.path
                                 ? mainWindow.currentPathNode : null
    readonly property var _path: _node ? _node.path : null

    width: grid.width
    height: grid.height

    function updateJoinSplit() {
        var node = _node
        joinPathButton.enabled = node ? PathNetwork.pathEndNodesAtPosition(node.position).length === 2 : false
        splitPathButton.enabled = node && node.path ? node.path.isSplitAllowedAt(node) : false
    }

    // From the node: a change handler may run before the binding of the path follows.
    function _currentPath() {
        return _node ? _node.path : null
    }

    function updatePathTypeRB() {
        var path = _currentPath()
        var type = path ? path.pathType : -1
        oneWayRadioButton.checked = type === ZELPath.PathType_OneWay
        twoWayRadioButton.checked = type === ZELPath.PathType_TwoWay
        expressRadioButton.checked = type === ZELPath.PathType_OneWayExpress
    }

    function _choose(type) {
        var path = _currentPath()
        if (path)
            path.pathType = type
    }

    function _select(nodes, index) {
        if (index >= 0 && index < nodes.length)
            mainWindow.currentPathNode = nodes[index]
        else
            mainWindow.currentPathNode = nodes.length > 0 ? nodes[0] : null
    }

    on_NodeChanged: {
        updateJoinSplit()
        updatePathTypeRB()
    }
    Component.onCompleted: {
        updateJoinSplit()
        updatePathTypeRB()
    }

    Connections {
        target: pathToolBar._node
        function onPositionChanged() { pathToolBar.updateJoinSplit() }
    }
    Connections {
        target: pathToolBar._path
        function onPathTypeChanged() { pathToolBar.updatePathTypeRB() }
    }

    GridLayout {
        id: grid
        columns: 2
        rowSpacing: 0
        columnSpacing: 0
        width: 2 * Global.toolbarHeight

        Controls.ToolButton {
            id: closeButton
            objectName: "closeButton"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 0.33 * 2 * Global.toolbarHeight
            source: "/closeverticaltoolbar"
            function onClicked() {
                mainWindow.currentPathNode = null
                mainWindow.userInteractionSubMode = Global.editPathNetworkPointerMode
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Hide path toolbar.")
        }

        Controls.ToolButton {
            id: removePathNodeButton
            objectName: "removePathNodeButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/removepathnode"
            enabled: pathToolBar._node !== null
            function onClicked() {
                var node = pathToolBar._node
                if (!node)
                    return
                var path = node.path
                path.removeNode(node)
                // Below two nodes the network has dropped the path: its last node goes with it.
                pathToolBar._select(path.count >= 2 ? path.nodes() : [], 0)
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Remove path node.")
        }

        Controls.ToolButton {
            id: removePathButton
            objectName: "removePathButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/removepath"
            function onClicked() {
                var node = pathToolBar._node
                if (!node)
                    return
                PathNetwork.removePath(node.path.id)
                // The selection would outlive its path.
                mainWindow.currentPathNode = null
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Remove full path.")
        }

        Controls.ToolButton {
            id: insertNodeButton
            objectName: "insertNodeButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/insertpathnode"
            enabled: pathToolBar._node !== null
            function onClicked() {
                var node = pathToolBar._node
                if (node)
                    mainWindow.currentPathNode = node.path.insertNode(node)
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Insert path node.")
        }

        Controls.ToolButton {
            id: reversePathButton
            objectName: "reversePathButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/reversepath"
            enabled: pathToolBar._path !== null && (pathToolBar._path.pathType === ZELPath.PathType_OneWay
                                                     || pathToolBar._path.pathType === ZELPath.PathType_OneWayExpress)
            function onClicked() {
                var node = pathToolBar._node
                if (!node)
                    return
                var path = node.path
                var index = path.indexOf(node)
                var count = path.count
                path.reverse()
                // The same point stays selected: its node was made afresh at the mirrored index.
                pathToolBar._select(path.nodes(), count - 1 - index)
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Reverse path.")
        }

        Controls.ToolButton {
            id: joinPathButton
            objectName: "joinPathButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/joinpathnodes"
            enabled: false
            function onClicked() {
                if (pathToolBar._node)
                    PathNetwork.joinPathesAtNode(pathToolBar._node)
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Join paths.")
        }

        Controls.ToolButton {
            id: splitPathButton
            objectName: "splitPathButton"
            Layout.preferredWidth: Global.toolbarHeight
            Layout.preferredHeight: Global.toolbarHeight
            source: "/splitpath"
            enabled: false
            function onClicked() {
                if (pathToolBar._node)
                    PathNetwork.splitPathAtNode(pathToolBar._node)
            }
            clickedCallback: onClicked
            ToolTip.visible: hovered
            ToolTip.delay: 1000
            ToolTip.timeout: Global.toolTipTimeout
            ToolTip.text: qsTr("Split path.")
        }

        Rectangle {
            id: pathTypeItem
            objectName: "pathTypeItem"
            Layout.columnSpan: 2
            Layout.preferredWidth: 2 * Global.toolbarHeight
            Layout.preferredHeight: 1.5 * Global.toolbarHeight
            color: "black"

            Controls.GroupBox {
                anchors.centerIn: parent
                title: qsTr("Path type")

                Column {
                    Controls.RadioButton {
                        id: oneWayRadioButton
                        objectName: "oneWayRadioButton"
                        text: qsTr("One way")
                        onCheckedChanged: if (checked) pathToolBar._choose(ZELPath.PathType_OneWay)
                        onClicked: pathToolBar.updatePathTypeRB()
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: Global.toolTipTimeout
                        ToolTip.text: qsTr("Path can be driven in one direction.\nThis is the default case.")
                    }
                    Controls.RadioButton {
                        id: twoWayRadioButton
                        objectName: "twoWayRadioButton"
                        text: qsTr("Two way")
                        onCheckedChanged: if (checked) pathToolBar._choose(ZELPath.PathType_TwoWay)
                        onClicked: pathToolBar.updatePathTypeRB()
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: Global.toolTipTimeout
                        ToolTip.text: qsTr("Path can be driven in both directions.\n"
                                           + "It is used to attach stations to the path-network\n"
                                           + "or to connect network segments via a small passage.")
                    }
                    Controls.RadioButton {
                        id: expressRadioButton
                        objectName: "expressRadioButton"
                        text: qsTr("Express")
                        onCheckedChanged: if (checked) pathToolBar._choose(ZELPath.PathType_OneWayExpress)
                        onClicked: pathToolBar.updatePathTypeRB()
                        ToolTip.visible: hovered
                        ToolTip.delay: 1000
                        ToolTip.timeout: Global.toolTipTimeout
                        ToolTip.text: qsTr("Path is exclusively blocked by one robot.\n"
                                           + "It is used when the robot should not stop on the path,\n"
                                           + "e.g. to avoid blocking emergency exits, elevator doors ...")
                    }
                }
            }
        }
    }
}
