// Placeholder of the document RobotToolBar.
import QtQuick 2.15

Item {
}
