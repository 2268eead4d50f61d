// Placeholder of the document RobotListView.
import QtQuick 2.15

Item {
}
