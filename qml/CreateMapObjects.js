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

// With a time budget in ms it stops once that is spent (after one item at least) and returns
// true when robots are left without an item: a robot item takes several ms to make, and a
// table of a few hundred robots made in one go would hold the GUI thread for seconds. The
// caller then calls again on a later turn; each call reads the robot list afresh, so a robot
// gone meanwhile gets no item and none gets two.
function createRobots(parentItem, zValue, budgetMs) {
    var component = componentOf("Robot.qml")
    if (!component)
        return false
    var start = Date.now()
    var made = 0
    var robots = RobotContainer.robots()
    for (var i = 0; i < robots.length; ++i) {
        var robot = robots[i]
        if (!robot || robot.hasUIElement !== false)
            continue
        if (budgetMs !== undefined && made > 0 && Date.now() - start >= budgetMs)
            return true
        console.debug("creating robot " + robot.id)
        component.createObject(parentItem, {"robotData": robot, "z": zValue})
        ++made
    }
    return false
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
