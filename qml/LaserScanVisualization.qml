// A robot's laser scan in the robot's frame: a pool of scan points made once; each scan shows
// its first points (at most the pool's size) and hides the rest. The robot item turns this
// layer with the robot.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: laserScanVis
    objectName: "laserScanVis"

    property var robotData: null
    property var scanPointItems: []
    property int maxScanItems: 600
    // How many of the pool's first points are shown.
    property int _shown: 0

    // Scans come several times a second: only the points whose visibility changes are
    // switched, and the points' common size is read once.
    function showScan(scanPoints, intensities) {
        var items = scanPointItems
        var count = Math.min(scanPoints.length, items.length)
        var halfWidth = count > 0 ? items[0].width / 2 : 0
        var halfHeight = count > 0 ? items[0].height / 2 : 0
        for (var i = 0; i < count; ++i) {
            var item = items[i]
            var p = scanPoints[i]
            item.x = Global.m2px(p.x) - halfWidth
            item.y = Global.m2py(p.y) - halfHeight
            item.glow = i < intensities.length && intensities[i] > 0
        }
        for (i = _shown; i < count; ++i)
            items[i].visible = true
        for (i = count; i < _shown; ++i)
            items[i].visible = false
        _shown = count
    }

    Component.onCompleted: {
        var component = Qt.createComponent("ScanPoint.qml")
        var items = []
        for (var i = 0; i < maxScanItems; ++i)
            items.push(component.createObject(laserScanVis))
        scanPointItems = items
    }
    Component.onDestruction: {
        for (var i = 0; i < scanPointItems.length; ++i)
            scanPointItems[i].destroy()
    }

    Connections {
        target: laserScanVis.robotData
        function onScanPointsChanged(scanPoints, intensities) { laserScanVis.showScan(scanPoints, intensities) }
    }
}
