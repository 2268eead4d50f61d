// Placeholder of the document DriveRobotVis.
import QtQuick 2.15

Item {
}
