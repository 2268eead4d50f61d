// Placeholder of the document RobotDialog.
import QtQuick 2.15

Item {
}
