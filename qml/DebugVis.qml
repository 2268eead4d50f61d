// The debug drawings of the robots and the fleet master: one item per drawing, made when the
// drawing is added; each item follows its drawing and goes with it.
// The layer is shown or hidden as a whole (the map binds it to the setting), so a drawing's
// item reads no setting of its own.
import QtQuick 2.15
import ambrix.debugobject 1.0
import ambrix.debugobjects 1.0

Item {
    id: debugVis
    objectName: "debugVis"

    // The component of each drawing document, made once: drawings come and go every second
    // with a large fleet.
    readonly property var _documents: ({})

    function componentOf(document) {
        var component = _documents[document]
        if (component)
            return component
        component = Qt.createComponent(document)
        if (component.status !== Component.Ready) {
            console.warn("Error:" + component.errorString())
            return null
        }
        _documents[document] = component
        return component
    }

    function addDrawing(drawing) {
        var document, property
        switch (drawing.type) {
        case DebugObject.LineType:
            document = "DebugVisLine.qml"
            property = "debugLineData"
            break
        case DebugObject.CircleType:
            console.debug("Create circle object")
            document = "DebugVisCircle.qml"
            property = "debugCircleData"
            break
        case DebugObject.ImageType:
            console.debug("Create image object")
            document = "DebugVisImage.qml"
            property = "debugImageData"
            break
        case DebugObject.TextType:
            console.debug("Create text object")
            document = "DebugVisText.qml"
            property = "debugTextData"
            break
        default:
            return
        }
        var component = componentOf(document)
        if (!component)
            return
        var properties = {}
        properties[property] = drawing
        component.createObject(debugVis, properties)
    }

    Connections {
        target: DebugObjects
        function onObjectAdded(robotId, key) {
            console.debug("onObjectAdded robotId:" + robotId + " key:" + key)
            var drawing = DebugObjects.getObject(robotId, key)
            if (drawing)
                debugVis.addDrawing(drawing)
        }
    }
}
