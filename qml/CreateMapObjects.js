// Makes one scene item per robot that has none yet (the goal poses and stations are drawn by one
// item each of the map view, GoalPosesItem and StationsItem). Runs in the scope of the map view,
// so the items resolve `map`, `content` and `mainWindow` there. Each robot carries a marker that
// its item exists, which the item sets when it binds; calling a function again therefore makes
// items only for the robots that arrived since.
//
// makeRobot() makes the item of one robot and tells whether it made one; the map view calls it a
// slice of a turn at a time (ItemSlices.qml). createRobots() walks the whole container at once.

// The components of the item documents, made once for the map view that imports this.
var components = ({})

function componentOf(document) {
    var component = components[document]
    if (component)
        return component
    component = Qt.createComponent(document)
    if (component.status !== Component.Ready) {
        if (component.status === Component.Error)
            console.debug("Error:" + component.errorString())
        return null
    }
    components[document] = component
    return component
}

// A robot's marker is exactly false until its item binds; a deleted robot reads as undefined.
function makeRobot(parentItem, zValue, robot) {
    if (!robot || robot.hasUIElement !== false)
        return false
    var component = componentOf("Robot.qml")
    if (!component)
        return false
    console.debug("creating robot " + robot.id)
    component.createObject(parentItem, {"robotData": robot, "z": zValue})
    return true
}

function createRobots(parentItem, zValue) {
    var robots = RobotContainer.robots()
    for (var i = 0; i < robots.length; ++i)
        makeRobot(parentItem, zValue, robots[i])
}
