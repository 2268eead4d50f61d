// The debug drawings of the robots and the fleet master: one item per drawing, made after the
// drawing is added, a slice of a turn at a time (a robot's document adds up to thousands at
// once); each item follows its drawing and goes with it.
// The layer is shown or hidden as a whole (the map binds it to the setting), so a drawing's
// item reads no setting of its own.
// A drawing in a robot's own frame ("cs" "robot") lies in a frame item of that robot, which
// the robot's pose places and turns: the drawing's items keep their robot-frame geometry, and
// a moving robot moves one item, not every drawing. Before the robot's first pose the frame is
// hidden.
import QtQuick 2.15
import ambrix.debugobject 1.0
import ambrix.debugobjects 1.0
import ambrix.robotcontainer 1.0
import "Constants.js" as Global

Item {
    id: debugVis
    objectName: "debugVis"

    // The component of each drawing document, made once: drawings come and go every second
    // with a large fleet.
    readonly property var _documents: ({})
    // The frame item of each robot that has drawings in its own frame, by robot id.
    readonly property var _frames: ({})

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

    // The frame item of the robot, made on first use; null when the console holds no such
    // robot (its drawings then get no item).
    function frameOf(robotId) {
        var frame = _frames[robotId]
        if (frame)
            return frame
        var robotData = RobotContainer.findRobot(robotId)
        if (!robotData) {
            console.debug("no robot " + robotId + " for a drawing in its frame")
            return null
        }
        frame = robotFrame.createObject(debugVis, {"robotData": robotData, "robotId": robotId})
        _frames[robotId] = frame
        return frame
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
        var parentItem = debugVis
        if (drawing.cs === "robot" && drawing.robotId >= 0) {
            parentItem = frameOf(drawing.robotId)
            if (!parentItem)
                return
        }
        var properties = {}
        properties[property] = drawing
        component.createObject(parentItem, properties)
    }

    // A robot's frame: its origin on the robot's position, turned by its heading, so that
    // the drawings' metres (with the scene's y axis flipped, as everywhere on the map) are
    // the robot's. It goes with its robot, and its drawings with it (the robot's connection
    // removes them from the model as well).
    Component {
        id: robotFrame

        Item {
            id: frame
            objectName: "debugVisRobotFrame"

            property var robotData: null
            property int robotId: -1

            x: robotData ? Global.m2px(robotData.pose.x) : 0
            y: robotData ? Global.m2py(robotData.pose.y) : 0
            rotation: robotData ? Global.rot2scene(robotData.pose.phi) : 0
            transformOrigin: Item.TopLeft
            visible: robotData !== null && robotData.hasPose

            Connections {
                target: frame.robotData
                function onRemoved() {
                    delete debugVis._frames[frame.robotId]
                    frame.robotData = null
                    frame.destroy()
                }
            }
        }
    }

    // True while drawing items are still to be made.
    readonly property bool pending: drawingSlices.pending

    // Each drawing is added once, so it waits for its item once; one removed before its turn
    // is skipped.
    ItemSlices {
        id: drawingSlices
        objectName: "drawingSlices"
        make: function (drawing) {
            debugVis.addDrawing(drawing)
            return true
        }
    }

    Connections {
        target: DebugObjects
        function onObjectAdded(robotId, key) {
            console.debug("onObjectAdded robotId:" + robotId + " key:" + key)
            var drawing = DebugObjects.getObject(robotId, key)
            if (drawing)
                drawingSlices.append([drawing])
        }
    }
}
