// Placeholder of the document RobotLamp.
import QtQuick 2.15

Item {
    property var robotData: null
}
