// What the items of goal poses and stations do, once for all items. A site has thousands of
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

// Goal-pose items.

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

// Binds the item to its goal pose, when made and when it takes another goal pose.
function bindGoalPose(item) {
    takeLayers(item)
    followGoalPose(item, item.goalPose)
    var goalPose = item.goalPose
    if (!goalPose) {
        item.destroy()
        return
    }
    goalPose.qmlObj = item
    item._number = goalPose.id
    var label = item._label
    label.text = goalPose.id > 0 ? goalPose.id : ""
    // The first bind puts the parts in their layers.
    if (label.parent !== item._labelLayer) {
        label.parent = item._labelLayer
        label.z = item._ownLayers ? 2 : 0
        showGoalPoseMarker(item)
    }
    showGoalPoseSymbol(item)
    placeGoalPose(item)
}

// The whole strip of the marker's frames, a frame wide and scaled down to the item's size
// about the item's position (GoalPose.qml); none without the map view, which keeps the
// frames. Again when the strip's size changes.
function showGoalPoseMarker(item) {
    var marker = item._marker
    var map = item._map
    var side = map ? map.goalPoseFrameSide : 0
    marker.source = map ? "/goalpose" : ""
    marker.width = side
    marker.height = side
    marker.x = item.tx - (side - item.width) / 2
    marker.y = item.ty - (side - item.height) / 2
    marker.scale = side > 0 ? item.width / side : 1
}

// Binds an item whose goal pose went (dropGoalPose()) to another goal pose: the item, its id
// and its parts stay in their layers, where a new item would add its nodes to every layer and
// the old one's destruction remove them, a change of layers with thousands of items that the
// renderer pays for in full on the frame after.
function rebindGoalPose(item, goalPose) {
    item._dropped = false
    item.goalPose = goalPose
    item.opacity = 1
    item.enabled = true
    item._label.opacity = 1
    bindGoalPose(item)
}

// The goal-pose signals an item follows and the functions they call with it, one table for
// all items. The goal pose's going is not among them: a document takes thousands away in one turn,
// and the map view finds their items on later turns (dropGoalPose()).
Services.Utils.defineLinks("goalPose", ["poseChanged()", placeGoalPose, "typeChanged()", showGoalPoseSymbol])

// Follows the goal pose's signals, or none.
function followGoalPose(item, goalPose) {
    follow(item, goalPose, "goalPose")
}

// Leaves the signals of the object the item followed and follows those of `object`, if any,
// through the links defined under `links`: each signal calls its function with the item. The
// connections are made outside the script engine, which would keep objects of its own alive
// for each (ItemLinks): a site has thousands of items, and the engine's garbage collector
// visits every object it keeps on each of its runs.
function follow(item, object, links) {
    Services.Utils.follow(item, object, links)
}

// Unless its goal pose is still there (or it was dropped before): the item and what it shows
// in other layers are hidden at once, and a station that docks here drops its link; true when
// it dropped the item, which its caller then destroys. A goal pose that went is gone until its
// deletion a few turns later, and null after.
function dropGoalPose(item) {
    var goalPose = item.goalPose
    if ((goalPose && !goalPose.gone) || item._dropped)
        return false
    item._dropped = true
    // Hidden by their opacity: a change of `visible` takes the item's nodes out of its layer,
    // and the renderer's nodes of every item after it in the layer with them (the same when
    // shown again). Nor is it clicked while hidden.
    item.opacity = 0
    item.enabled = false
    item._label.opacity = 0
    // The item's parts go with it.
    if (item._symbol)
        item._symbol.opacity = 0
    item.poseManipulationEnabled = false
    var station = item.stationItem
    item.stationItem = null
    if (station)
        updateDockingLink(station)
    return true
}

function placeGoalPose(item) {
    var goalPose = item.goalPose
    if (!goalPose)
        return
    placeOnPose(item, goalPose)
    item._marker.rotation = item.rot
    placeGoalPoseParts(item)
    if (item.stationItem)
        placeStation(item.stationItem)
}

// The item on the pose of its goal pose or station, read from the goal pose or station itself
// (its pose object would need a wrapper of its own): the scene's pixels and heading.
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

// The id, the manipulator and the symbol lie in layers of the map view, on the pose's
// position.
function placeGoalPoseParts(item) {
    centreOnItem(item._label, item)
    centreOnItem(item._manipulator, item)
    var symbol = item._symbol
    if (symbol) {
        symbol.x = item.x
        symbol.y = item.y - symbol.height
    }
}

// The symbol of a parking or charging place; a type change makes the other one.
function showGoalPoseSymbol(item) {
    var map = item._map
    var type = item.goalPose ? item.goalPose.type : -1
    if (type !== item._symbolType)
        item._symbol = ItemParts.shown(item._symbol, false)
    item._symbolType = type
    var component = map ? map.goalPoseSymbol(type) : null
    var properties = {"parent": item._symbolLayer, "z": item._ownLayers ? 1 : 0}
    // The charging symbol is animated: its frames change with the group of the goal pose's id.
    if (map && component === map.chargingSymbol)
        properties.number = item.goalPose.id
    item._symbol = ItemParts.shown(item._symbol, component !== null, component, item, properties)
    // A symbol the item kept from a goal pose that went (rebindGoalPose()).
    var symbol = item._symbol
    if (symbol) {
        symbol.opacity = symbol.shownOpacity
        if (properties.number !== undefined)
            symbol.number = properties.number
    }
    placeGoalPoseParts(item)
}

// Under the marker, as big as the marker and 10 px beyond it on each side.
function showGoalPoseSelection(item) {
    var map = item._map
    item._selection = ItemParts.shown(item._selection, item._selected, map ? map.selectionMarker : null, item,
                                      {"x": item.tx - 10, "y": item.ty - 10, "z": -1, "width": 100, "height": 100})
}

function showGoalPoseManipulator(item) {
    var map = item._map
    var goalPose = item.goalPose
    item._manipulator = ItemParts.shown(item._manipulator, item.poseManipulationEnabled && goalPose !== null,
                                        map ? map.poseManipulator : null, item,
                                        {"parent": item._labelLayer, "z": item._ownLayers ? 3 : 0,
                                         "pose": goalPose ? goalPose.pose : null})
    placeGoalPoseParts(item)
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
    var goalPoseItem = item.goalPoseItem
    if (goalPoseItem)
        Global.placeLine(item._dockingLine, item.x, item.y, goalPoseItem.x, goalPoseItem.y, 0)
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
    if (item.goalPoseItem)
        item.goalPoseItem.stationItem = null
    item.goalPoseItem = null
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
        if (goalPose && goalPose.qmlObj) {
            item.goalPoseItem = goalPose.qmlObj
            item.goalPoseItem.stationItem = item
            item._dockingLine.visible = true
        }
    }
    placeStation(item)
}

// Looks the docking goal pose up again unless its item is linked or there is none to look for.
function findDockingPose(item) {
    var station = item.station
    if (station && !item.goalPoseItem && station.dockingPoseId >= 0)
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
