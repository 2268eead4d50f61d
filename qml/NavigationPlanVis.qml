// A robot's navigation plan on the map: pools of plan points and of the lines between them,
// made once; each plan shows its first points (at most the pool's size) joined by lines.
import QtQuick 2.15
import "Constants.js" as Global

Item {
    id: navigationPlanVis
    objectName: "navigationPlanVis"

    property var robotData: null
    property var pointItems: []
    property var lineItems: []
    property int maxItems: 600

    function showPlan() {
        var plan = robotData ? robotData.navigationPlan() : []
        var count = Math.min(plan.length, pointItems.length)
        for (var i = 0; i < pointItems.length; ++i) {
            var point = pointItems[i]
            if (i < count) {
                point.x = Global.m2px(plan[i].x) - point.width / 2
                point.y = Global.m2py(plan[i].y) - point.height / 2
                point.cost = plan[i].cost
                point.visible = true
            } else {
                point.visible = false
            }
        }
        for (var j = 0; j < lineItems.length; ++j) {
            var line = lineItems[j]
            if (j + 1 < count) {
                Global.placeLine(line, Global.m2px(plan[j].x), Global.m2py(plan[j].y),
                                 Global.m2px(plan[j + 1].x), Global.m2py(plan[j + 1].y), plan[j + 1].cost)
                line.visible = true
            } else {
                line.visible = false
            }
        }
    }

    function makePool(document) {
        var component = Qt.createComponent(document)
        var items = []
        for (var i = 0; i < maxItems; ++i)
            items.push(component.createObject(navigationPlanVis))
        return items
    }

    Component.onCompleted: {
        pointItems = makePool("PlanPoint.qml")
        lineItems = makePool("PlanLine.qml")
        showPlan()
    }
    Component.onDestruction: {
        for (var i = 0; i < maxItems; ++i) {
            pointItems[i].destroy()
            lineItems[i].destroy()
        }
    }

    Connections {
        target: navigationPlanVis.robotData
        function onNavigationPlanChanged() { navigationPlanVis.showPlan() }
    }
}
