// Placeholder of the document GoalPoseToolBar.
import QtQuick 2.15

Item {
}
