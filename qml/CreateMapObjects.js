// Makes one scene item per robot and station that has none yet (the goal poses are drawn by one
// item of the map view, GoalPosesItem). Runs in the scope of the map view, so the items resolve
// `map`, `content` and `mainWindow` there. Each object
// carries a marker that its item exists, which the item sets when it binds; calling a function
// again therefore makes items only for the objects that arrived since.
//
// The make... functions make the item of one object and tell whether they made one; the map
// view calls them a slice of a turn at a time (ItemSlices.qml). The create... functions walk a
// whole container at once.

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

function makeStation(parentItem, station) {
    if (!station || station.hasUIElement !== false)
        return false
    var component = componentOf("Station.qml")
    if (!component)
        return false
    component.createObject(parentItem, {"station": station})
    return true
}

function createRobots(parentItem, zValue) {
    var robots = RobotContainer.robots()
    for (var i = 0; i < robots.length; ++i)
        makeRobot(parentItem, zValue, robots[i])
}

function createStations(parentItem) {
    var stations = StationsContainer.stations()
    for (var i = 0; i < stations.length; ++i)
        makeStation(parentItem, stations[i])
}
