// What the items of stations do, once for all items. A site has thousands of
// them, and the engine's garbage collector visits every object of the scene on each of its
// runs. A function that an item's document declares is made anew (with an object of its own)
// for each item that calls it, or that hands it to a signal, so an item's functions would make
// every run of the collector longer by dozens of objects an item; a function declared in an
// item's document is such an object in every instance, called or not. So the item documents
// declare none: these functions take the item, and the items' objects' signals reach them
// through links made outside the engine (follow()).
.pragma library
.import "Constants.js" as Global
.import "ItemParts.js" as ItemParts
.import QtQuick 2.15 as Quick
.import ambrix.utils 1.0 as Services

// A pass of item slices (ItemSlices.qml) tells an object deleted meanwhile by reading its
// objectName, a new string of the script engine for each object it takes: the strings of a
// site's thousands of items start the engine's garbage collector, which visits every object of
// the scene. So a pass over thousands of items takes an entry of each, whose name is the
// entry's own; its work tells a deleted item by itemAlive().
function sliceEntry(item) {
    return {"objectName": "", "item": item}
}

// Whether the item is still there: a deleted item reads as an object without properties.
function itemAlive(item) {
    return item !== null && item !== undefined && typeof item.width === "number"
}

// The layers an item's parts lie in: those the layer it was made in names (the map view's
// layers of symbols, labels and lines), else that layer itself, in which the parts lie above
// the items (a part of z other than 0 in a layer makes it sort its children again on every
// addition). Taken once: an item stays in its layer.
function takeLayers(item) {
    if (item._labelLayer)
        return
    var layer = item.parent
    if (!layer)
        return
    item._labelLayer = layer.labelLayer ? layer.labelLayer : layer
    item._ownLayers = item._labelLayer === layer
    if (item._symbolLayer !== undefined)
        item._symbolLayer = layer.symbolLayer ? layer.symbolLayer : layer
    if (item._lineLayer !== undefined)
        item._lineLayer = layer.lineLayer ? layer.lineLayer : layer
}

// Leaves the signals of the object the item followed and follows those of `object`, if any,
// through the links defined under `links`: each signal calls its function with the item. The
// connections are made outside the script engine, which would keep objects of its own alive
// for each (ItemLinks): a site has thousands of items, and the engine's garbage collector
// visits every object it keeps on each of its runs.
function follow(item, object, links) {
    Services.Utils.follow(item, object, links)
}

// The item on the pose of its station, read from the station itself (its pose object would
// need a wrapper of its own): the scene's pixels and heading.
function placeOnPose(item, object) {
    item.rot = Global.rot2scene(object.phi)
    item.x = Global.m2px(object.x)
    item.y = Global.m2py(object.y)
}

// A part in a layer of the map view, centred on the item's position.
function centreOnItem(part, item) {
    if (part) {
        part.x = item.x - part.width / 2
        part.y = item.y - part.height / 2
    }
}

// Station items.

function bindStation(item) {
    takeLayers(item)
    followStation(item, item.station)
    var station = item.station
    var label = item._label
    label.text = station && station.id > 0 ? station.id : ""
    // The first bind puts the parts in their layers.
    if (label.parent !== item._labelLayer) {
        label.parent = item._labelLayer
        label.z = item._ownLayers ? 1 : 0
        item._dockingLine.parent = item._lineLayer
        item._dockingLine.z = item._ownLayers ? -1 : 0
    }
    if (station) {
        station.hasUIElement = true
        updateDockingLink(item)
        updateStationHeight(item)
        placeStation(item)
        updateStationPicture(item)
        return
    }
    item.poseManipulationEnabled = false
    dropDockingLink(item)
    item._dockingPose = null
    // A visible item goes up in an explosion as big as the drawing's smaller side, and goes
    // when it has played; an invisible one goes at once. A document may remove thousands of
    // stations at once, each explosion a picture of its own: beyond the few the map view lets
    // play at a time, an item is hidden and goes a few at a time on the turns after.
    var side = Math.min(item.width, item.height)
    var map = item._map
    if (item.visible && map && map.explosionsPlaying < map.explosionsAtOnce) {
        item._explosion = ItemParts.shown(item._explosion, true, map.explosion, item,
                                          {"parent": item._drawing, "width": side, "height": side})
    }
    var explosion = item._explosion
    if (!explosion) {
        if (map && item.visible) {
            // Hidden by their opacity, as a goal pose's (dropGoalPose()).
            item.opacity = 0
            item.enabled = false
            item._label.opacity = 0
            map.dropItem(item)
        } else {
            item.destroy()
        }
        return
    }
    if (map)
        ++map.explosionsPlaying
    placeInStationDrawing(item, explosion)
    explosion.runningChanged.connect(item, stationExploded)
    explosion.running = true
}

// The item's station changed: a new one is bound at once; a station's removal is answered on
// a later turn, as a document removes thousands of stations in one turn.
function stationChanged(item) {
    var map = item._map
    if (item.station || !map)
        bindStation(item)
    else
        map.stationGone(item)
}

// A station gone, on a turn after its removal: unless the item took another station since.
function dropStation(item) {
    if (item.station || item._gone)
        return false
    item._gone = true
    bindStation(item)
    return true
}

function stationExploded() {
    if (this._explosion && !this._explosion.running) {
        var map = this._map
        if (map)
            --map.explosionsPlaying
        this.destroy()
    }
}

Services.Utils.defineLinks("station", ["poseChanged()", placeStation, "dockingPoseIdChanged()", updateDockingLink,
                                      "stationTypeChanged()", showStationType, "removed()", stationRemoved])

// Follows the station's signals, or none.
function followStation(item, station) {
    follow(item, station, "station")
}

function showStationType(item) {
    updateStationHeight(item)
    updateStationPicture(item)
}

function stationRemoved(item) {
    item.station.hasUIElement = false
    item.station = null
}

function placeStation(item) {
    var station = item.station
    if (!station)
        return
    placeOnPose(item, station)
    item._drawing.rotation = item.rot
    placeStationLabel(item)
    centreOnItem(item._manipulator, item)
    var pose = item._dockingPose
    if (pose && !pose.gone)
        Global.placeLine(item._dockingLine, item.x, item.y, Global.m2px(pose.x), Global.m2py(pose.y), 0)
}

// The id on the middle of the drawing: the item's position when the drawing is centred on it,
// else half the drawing's width along its heading.
function placeStationLabel(item) {
    var label = item._label
    var x = item.x
    var y = item.y
    if (!item.stationIsCentered) {
        var angle = item.rot * Math.PI / 180
        x += Math.cos(angle) * item.width / 2
        y += Math.sin(angle) * item.width / 2
    }
    label.x = x - label.width / 2
    label.y = y - label.height / 2
}

// The selection marker and the explosion are centred in the drawing, whose depth follows the
// station type.
function placeInStationDrawing(item, part) {
    if (part) {
        part.x = (item.width - part.width) / 2
        part.y = (item.height - part.height) / 2
    }
}

function updateStationHeight(item) {
    var station = item.station
    var map = item._map
    if (!station || !map)
        return
    // The catalogue is the fleet master's: anything but a positive count means no belts.
    var belts = Number(map.stationValue(station.stationType, "number-of-belts"))
    var numBelts = isFinite(belts) && belts >= 1 && belts < 2147483648 ? Math.floor(belts) : 0
    item.numBelts = numBelts
    if (numBelts === 0) {
        item.numBelts = 2
        item.height = item.width
        item.tx = -item.width / 2
        item.stationIsCentered = true
    } else {
        item.height = Math.max(item.width, item.width / 2 * numBelts)
        item.tx = 0
        item.stationIsCentered = false
    }
    item.ty = -item.height / 2
    var drawing = item._drawing
    drawing.x = item.tx
    drawing.y = item.ty
    drawing.height = item.height
    drawing.transformOrigin = item.stationIsCentered ? Quick.Item.Center : Quick.Item.Left
    placeStationLabel(item)
    placeInStationDrawing(item, item._selection)
}

function dropDockingLink(item) {
    item._dockingLine.visible = false
}

function updateDockingLink(item) {
    dropDockingLink(item)
    item._dockingPose = null
    var station = item.station
    var map = item._map
    if (station && map) {
        item._shownDockingPoseId = station.dockingPoseId
        var goalPose = map.goalPoseOf(station.dockingPoseId)
        item._dockingPose = goalPose
        // Every goal pose is drawn (GoalPosesItem).
        if (goalPose)
            item._dockingLine.visible = true
    }
    placeStation(item)
}

// Goal poses came, went or moved: the docking line follows its goal pose, and a station whose
// docking goal pose went or had not come looks it up again.
function followDockingPose(item) {
    var station = item.station
    if (!station)
        return
    var pose = item._dockingPose
    if (pose && !pose.gone)
        placeStation(item)
    else if (pose || station.dockingPoseId >= 0)
        updateDockingLink(item)
}

// A document's values reach existing stations silently; the map view passes on the
// container's count signal, which follows every document.
function refreshStation(item) {
    var station = item.station
    if (!station)
        return
    if (station.dockingPoseId !== item._shownDockingPoseId)
        updateDockingLink(item)
    if (station.stationType !== item._shownType)
        showStationType(item)
}

// The picture of the station type, else of its number of belts, else none. The source is set
// once, to what is to be shown: the same source again loads nothing, where a source cleared
// first would load the picture again (through the engine's interceptor of URLs, which looks for
// other files of its name), for each of a document's thousands of stations.
function updateStationPicture(item) {
    var station = item.station
    var map = item._map
    var source = ""
    if (station) {
        var type = station.stationType
        item._shownType = type
        if (map && map.stationIconsReady)
            source = map.stationPicture(type, item.numBelts)
    }
    item._picture.source = source
}

function showStationSelection(item) {
    var map = item._map
    item._selection = ItemParts.shown(item._selection, item._selected, map ? map.selectionMarker : null, item,
                                      {"parent": item._drawing, "width": 100, "height": 100})
    placeInStationDrawing(item, item._selection)
}

function showStationManipulator(item) {
    var map = item._map
    var station = item.station
    item._manipulator = ItemParts.shown(item._manipulator, item.poseManipulationEnabled && station !== null,
                                        map ? map.poseManipulator : null, item,
                                        {"parent": item._labelLayer, "z": item._ownLayers ? 2 : 0,
                                         "pose": station ? station.pose : null})
    placeStation(item)
}
