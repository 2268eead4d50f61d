// Placeholder of the document PlanLine.
import QtQuick 2.15

Item {
}
