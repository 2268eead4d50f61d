// Makes the items of a list of objects a slice per turn, each slice within a time budget, so
// that a document of thousands of objects does not hold the GUI thread until all its items
// exist: making one item takes from a fraction of a millisecond to several.
//
// The slices follow one another through the event loop, not the animation clock: a QML timer
// fires once a rendered frame, and a frame of a large site takes a software renderer long.
//
// A pass walks one list with a cursor. Its objects come either from `fetch` (a container's
// list, fetched afresh on the turn after request(): any number of requests within a turn, as
// a container's count signal for each object of a document, make one pass) or from append()
// and add() (objects a signal hands over). An object deleted meanwhile is skipped; `make` skips
// an object that has its item already, so a fresh pass makes only what is missing. (The same
// slices can do other work per object: `make` then tells whether it did any.)
import QtQuick 2.15
import "Constants.js" as Global

QtObject {
    id: slices

    // The most a slice spends making items, in ms; a slice makes one item at least.
    property int budgetMs: 8
    // The most objects a slice does work for, 0 for as many as the budget allows: work whose
    // cost comes after the slice, as the deletion of an item that `make` destroys, which the
    // event loop does on the next turn.
    property int most: 0
    // function (): the objects of a fresh pass.
    property var fetch: null
    // function (object): makes the object's item unless it has one; true when it made one.
    property var make: null
    // True from a request until its pass has looked at every object.
    readonly property bool pending: _pending
    // The window whose frames pace the slices of a pass, or null. The scene graph renders in a
    // thread of its own, and the GUI thread hands it the scene's changes only between two
    // frames: a slice that changes the scene while a frame of thousands of items is being
    // rendered waits for that frame, as long as it takes, before its turn ends. So with a
    // window, a pass's next slice comes after the frame that shows the last one, and the GUI
    // thread's turns hold a slice and the handing over, not the rendering.
    property var frames: null

    // The pass has looked at every object.
    signal passed()

    property bool _pending: false
    property bool _scheduled: false
    property bool _awaitingFrame: false
    property var _framesFollowed: null
    // A frame that does not come (a window not shown, a slice that changed nothing shown)
    // holds the pass no longer than this.
    readonly property Timer _noFrame: Timer {
        interval: 200
        onTriggered: slices._frameShown()
    }
    // The last slice did work whose cost comes after it (`most`).
    property bool _after: false
    // The pass's list and cursor, and whether the next slice fetches a fresh list.
    readonly property var _pass: ({ objects: [], next: 0, fresh: false })

    // An object whose reference waits in the list may have been deleted meanwhile.
    function alive(object) {
        return Global.alive(object)
    }

    function request() {
        _pass.fresh = true
        _schedule()
    }

    function append(objects) {
        var pass = _pass
        if (pass.next >= pass.objects.length && !pass.fresh && Array.isArray(objects)) {
            // Nothing left of the pass: the list itself, rather than a copy of its thousands
            // of references.
            pass.objects = objects
            pass.next = 0
        } else {
            for (var i = 0; i < objects.length; ++i)
                pass.objects.push(objects[i])
        }
        _schedule()
    }

    // One object, as append() takes a list: a signal of each of thousands of objects within a
    // turn then makes no list of its own.
    function add(object) {
        _pass.objects.push(object)
        _schedule()
    }

    function _schedule() {
        _pending = true
        if (!_scheduled) {
            _scheduled = true
            Qt.callLater(_run)
        }
    }

    // False when the budget ran out before the pass's end.
    function _slice() {
        var pass = _pass
        var began = Date.now()
        var made = 0
        for (;;) {
            if (pass.fresh) {
                // A fresh list replaces what is left of this one: it holds all of it that is
                // still there.
                pass.fresh = false
                pass.objects = fetch()
                pass.next = 0
            }
            if (pass.next >= pass.objects.length)
                break
            if (made > 0 && (Date.now() - began >= budgetMs || made === most))
                return false
            var object = pass.objects[pass.next++]
            if (alive(object) && make(object))
                ++made
        }
        pass.objects = []
        pass.next = 0
        _after = most > 0 && made > 0
        return true
    }

    // The pass goes on after the next frame, where there is a window.
    function _scheduleAfterFrame() {
        var window = frames
        if (!window || !window.visible || _scheduled) {
            _schedule()
            return
        }
        _pending = true
        _scheduled = true
        _awaitingFrame = true
        if (_framesFollowed !== window) {
            if (_framesFollowed)
                _framesFollowed.frameSwapped.disconnect(slices, _frameShown)
            _framesFollowed = window
            window.frameSwapped.connect(slices, _frameShown)
        }
        _noFrame.restart()
    }

    function _frameShown() {
        if (!_awaitingFrame)
            return
        _awaitingFrame = false
        _noFrame.stop()
        _run()
    }

    function _run() {
        _scheduled = false
        if (!_slice()) {
            _scheduleAfterFrame()
            return
        }
        // Pending until a turn has done what the last slice left for after it.
        if (_after) {
            _after = false
            _scheduleAfterFrame()
            return
        }
        _pending = false
        passed()
    }
}
