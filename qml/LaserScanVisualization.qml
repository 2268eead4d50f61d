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

    function showScan(scanPoints, intensities) {
        var count = Math.min(scanPoints.length, scanPointItems.length)
        for (var i = 0; i < scanPointItems.length; ++i) {
            var item = scanPointItems[i]
            if (i < count) {
                var p = scanPoints[i]
                item.x = Global.m2px(p.x) - item.width / 2
                item.y = Global.m2py(p.y) - item.height / 2
                item.glow = i < intensities.length && intensities[i] > 0
                item.visible = true
            } else {
                item.visible = false
            }
        }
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
