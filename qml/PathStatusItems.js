// What the status points of the path-status layer do, once for all points. A layout has up to
// tens of thousands of points, and each object a point's item holds costs memory and makes every
// run of the engine's garbage collector longer (see SiteItems.js): a function declared in the
// item's document, a Connections object or a binding would be one more for each point. These
// functions take the item, and a point's signal reaches them through a link made outside the
// engine (SiteItems.follow()).
//
// A status document changes the status of thousands of points in one turn. A point then only
// asks its layer to show the new status on a later turn; the layer shows the statuses a slice
// of a turn at a time, each by the point's status of that moment.
//
// An item lies in the item of its layout's points (its generation, whose `statusLayer` is the
// path-status layer) and follows no deletion of its point: a new layout deletes thousands of
// points in one turn, and the layer hides their items at once with their generation.
.pragma library
.import "Constants.js" as Global
.import "ItemParts.js" as ItemParts
.import "SiteItems.js" as SiteItems
.import ambrix.utils 1.0 as Services

// The pictures of the statuses 0 to 3 (free, blocked, reserved, waiting), of the shared texture;
// a point with no known status yet shows the black one.
var StatusPictures = ["/statusnode_lightgrey", "/statusnode_red", "/statusnode_green", "/statusnode_yellow"]
var UnknownPicture = "/statusnode_black"

function bindPoint(item) {
    var point = item.pathStatusData
    followPoint(item, point)
    if (!point) {
        item.destroy()
        return
    }
    item.x = Global.m2px(point.x) - item.width / 2
    item.y = Global.m2py(point.y) - item.height / 2
    if (!showStatus(item) && item._shownStatus === -1)
        item.source = UnknownPicture
    // The id of another point the item showed goes.
    item._label = ItemParts.shown(item._label, false)
    showId(item)
}

// Shows the picture of the point's status unless it shows it already or the status is unknown,
// in which case the picture stays; true when it changed the picture.
function showStatus(item) {
    var point = item.pathStatusData
    if (!point)
        return false
    var status = point.status
    var picture = StatusPictures[status]
    if (picture === undefined || status === item._shownStatus)
        return false
    item._shownStatus = status
    item.source = picture
    return true
}

// The path-status layer of the item, if its layout is the one shown.
function layerOf(item) {
    var generation = item.parent
    var layer = generation ? generation.statusLayer : null
    return layer && layer._current === generation ? layer : null
}

// Makes or takes away the point's id as the layer says; true when it did.
function showId(item) {
    var layer = layerOf(item)
    var show = layer !== null && layer.idsShown === true && item.pathStatusData !== null
    if (show === (item._label !== null))
        return false
    if (!show) {
        item._label = ItemParts.shown(item._label, false)
        return true
    }
    // Given its values one by one rather than as a map of them to the component, whose names
    // the engine would make as new strings for each of thousands of ids (see
    // SiteItems.follow()). Its object parent is the point's item, so that it goes with it.
    var label = layer.idLabel.createObject(item)
    label.parent = item.parent.labels
    label.centreX = item.x + item.width / 2
    label.centreY = item.y + item.height / 2
    label.text = item.pathStatusData.id
    item._label = label
    return true
}

// Follows the point's signals, or none.
function followPoint(item, point) {
    SiteItems.follow(item, point, "pathStatusPoint")
}

function pointStatusChanged(item) {
    var layer = layerOf(item)
    if (layer)
        layer.showStatusOf(item)
}

Services.Utils.defineLinks("pathStatusPoint", ["statusChanged(int)", pointStatusChanged])
