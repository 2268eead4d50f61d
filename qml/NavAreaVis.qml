// Placeholder of the document NavAreaVis.
import QtQuick 2.15

Item {
}
