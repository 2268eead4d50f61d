// Placeholder of the document CameraVis.
import QtQuick 2.15

Item {
}
