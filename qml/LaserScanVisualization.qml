// Placeholder of the document LaserScanVisualization.
import QtQuick 2.15

Item {
}
