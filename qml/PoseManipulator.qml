// Placeholder of the document PoseManipulator.
import QtQuick 2.15

Item {
    property var pose: null
}
