// Placeholder of the document PlanLine.
import QtQuick 2.15

Item {
    function setLine(x0, y0, x1, y1, segmentCost) {}
}
