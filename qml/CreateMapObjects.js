// Makes one scene item per robot, goal pose and station that has none yet. Runs in the scope
// of the map view, so the items resolve `map`, `content` and `mainWindow` there. Each object
// carries a marker that its item exists, which the item sets when it binds; calling a function
// again therefore makes items only for the objects that arrived since.

function componentOf(document) {
    var component = Qt.createComponent(document)
    if (component.status !== Component.Ready) {
        if (component.status === Component.Error)
            console.debug("Error:" + component.errorString())
        return null
    }
    return component
}

function createRobots(parentItem, zValue) {
    var component = componentOf("Robot.qml")
    if (!component)
        return
    var robots = RobotContainer.robots()
    for (var i = 0; i < robots.length; ++i) {
        var robot = robots[i]
        if (!robot || robot.hasUIElement !== false)
            continue
        console.debug("creating robot " + robot.id)
        component.createObject(parentItem, {"robotData": robot, "z": zValue})
    }
}

function createPoses(parentItem) {
    var component = componentOf("GoalPose.qml")
    if (!component)
        return
    var poses = GoalPoseContainer.goalPoses()
    for (var i = 0; i < poses.length; ++i) {
        var pose = poses[i]
        if (!pose || pose.qmlObj)
            continue
        component.createObject(parentItem, {"goalPose": pose})
    }
}

function createStations(parentItem) {
    var component = componentOf("Station.qml")
    if (!component)
        return
    var stations = StationsContainer.stations()
    for (var i = 0; i < stations.length; ++i) {
        var station = stations[i]
        if (!station || station.hasUIElement !== false)
            continue
        component.createObject(parentItem, {"station": station})
    }
}
