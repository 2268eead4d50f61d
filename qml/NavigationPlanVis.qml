// Placeholder of the document NavigationPlanVis.
import QtQuick 2.15

Item {
}
