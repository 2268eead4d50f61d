// Placeholder of the document RobotJobErrorDialog.
import QtQuick 2.15

Item {
}
