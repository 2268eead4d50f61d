// Placeholder of the document GoalPoseDialog.
import QtQuick 2.15

Item {
}
