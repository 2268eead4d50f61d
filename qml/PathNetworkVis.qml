// The path-network layer: a segment item per pair of neighbouring nodes and, for the editor, a
// node item per node. Items bind to their nodes and go with them; the nodes carry the markers
// that an item exists, so the layer can be asked to build the whole network again at any time
// and makes only what is missing.
import QtQuick 2.15
import ambrix.pathnetwork 1.0
// QtQuick has a PathLine of its own.
import "." as Scene

Item {
    id: pathNetworkVis
    objectName: "pathNetworkVis"

    function createPath(path) {
        if (!path)
            return
        var nodes = path.nodes()
        console.debug("create path id:" + path.id + " nodes:" + nodes + " nodes.length:" + nodes.length)
        var previous = null
        for (var i = 0; i < nodes.length; ++i) {
            var node = nodes[i]
            console.debug(node + " prev:" + previous)
            if (!node.hasUIElement)
                nodeComponent.createObject(pathNodeVis, {"pathNodeData": node})
            if (node.hasLineElement === false && previous)
                lineComponent.createObject(pathLineVis, {"n0": previous, "n1": node})
            previous = node
        }
    }

    function createNetwork() {
        var paths = PathNetwork.network()
        for (var i = 0; i < paths.length; ++i)
            createPath(paths[i])
    }

    Component.onCompleted: createNetwork()

    Connections {
        target: PathNetwork
        function onNetworkChanged() { pathNetworkVis.createNetwork() }
        function onPathChanged(path) { pathNetworkVis.createPath(path) }
    }

    Component {
        id: nodeComponent
        PathNode {}
    }

    Component {
        id: lineComponent
        Scene.PathLine {}
    }

    Item {
        id: pathLineVis
        objectName: "pathLineVis"
        anchors.fill: parent
        z: 1
    }

    Item {
        id: pathNodeVis
        objectName: "pathNodeVis"
        anchors.fill: parent
        z: 10
    }
}
