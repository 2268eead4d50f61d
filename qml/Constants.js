// What every scene document shares: the window-wide interaction state, the drawing scale of
// the map and the conversions between map metres and scene pixels. One instance serves every
// importer.
.pragma library

// Interaction modes (mainWindow.userInteractionMode).
var normalUserInteractionMode = 0
var goalPoseSelectionUserInteractionMode = 1
var mappingUserInteractionMode = 2
var driveRobotUserInteractionMode = 3
var editNavMapMode = 4
var editPathNetworkMode = 5
var selectRobotForMappingUserInteractionMode = 7
var setInitalPoseUserInteractionMode = 8
var kioskModeUserInteractionMode = 9
var mapManagementUserInteractionMode = 10

// Sub-modes (mainWindow.userInteractionSubMode); the two editors give the numbers their own
// meanings.
var editNavMapPointerMode = 0
var editNavMapPencilMode = 1
var editNavMapRubberMode = 2
var editPathNetworkPointerMode = 0
var editPathNetworkMoveMode = 1
var editPathNetworkAddPathMode = 2
var editPathNetworkAddGoalPoseMode = 3
var editPathNetworkAddStationMode = 4
var editPathNetworkSelectStationGoalPoseMode = 5
var editPathNetworkCreateNavAreaMode = 6

// Popover modes (mainWindow.popoverMode).
var popoverInvisible = 0
var popoverSettingsVisible = 1
var popoverConnectVisible = 2
var popoverMapManagementVisible = 3
var popoverRobotDialogVisible = 4
var popoverGoalPoseDialogVisible = 5
var popoverPathNodeDialogVisible = 6
var popoverStationDialogVisible = 7
var popoverRobotJobErrorDialogVisible = 8

// The list shown in the list panel (mainWindow.visibleListView).
var visibleListViewNone = 0
var visibleListViewVeldo = 1
var visibleListViewJob = 2

var invalidRobotId = -1
var invalidGoalPoseId = -1

// Scene pixels per metre of the map.
var sceneScale = 100
// Height of every toolbar and side of a toolbar button, in pixels.
var toolbarHeight = 75
// How long a tooltip stays up, in milliseconds.
var toolTipTimeout = 10000

// Colour of a robot's disc by robot id; ids beyond the list take the first entry.
var robotColor = ["lightgrey", "lightgrey", "lightblue", "lightgreen", "cornflowerblue", "aquamarine",
                  "mediumslateblue", "red", "greenyellow", "gold", "orchid", "deeppink", "darksalmon"]

function robotColorOf(robotId) {
    return robotId >= 0 && robotId < robotColor.length ? robotColor[robotId] : robotColor[0]
}

// Map coordinates are metres with y up and angles counter-clockwise; the scene has y down and
// rotations clockwise, so y and angles change sign.
// A QObject deleted while the scene still holds a reference to it reads as an object without
// properties, not as null.
function alive(object) {
    return object !== null && object !== undefined && typeof object.objectName === "string"
}

function m2px(meter) { return meter * sceneScale }
function m2py(meter) { return meter * -sceneScale }
function p2mx(pixel) { return pixel / sceneScale }
function p2my(pixel) { return -pixel / sceneScale }
function rot2scene(deg) { return -deg }
function scene2rot(deg) { return -deg }

// A band of PlanLine.qml from (x0, y0) to (x1, y1), in its parent's pixels, coloured from green
// (cost 0) to red (cost 1). One function for every line: a function that a document declares is
// an object of the script engine's in every instance, and a robot keeps hundreds of lines.
function placeLine(line, x0, y0, x1, y1, cost) {
    var dx = x1 - x0
    var dy = y1 - y0
    line.width = Math.sqrt(dx * dx + dy * dy)
    line.x = (x0 + x1) / 2 - line.width / 2
    line.y = (y0 + y1) / 2 - line.height / 2
    line.rotation = Math.atan2(dy, dx) * 180 / Math.PI
    line.color = Qt.rgba(cost, 1 - cost, 0, 1)
}

// A text as rich text shows it literally: for names from the fleet or the operator that are
// joined into rich text.
function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                       .replace(/"/g, "&quot;")
}
