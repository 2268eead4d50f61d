// Placeholder of the document PlanPoint.
import QtQuick 2.15

Item {
}
