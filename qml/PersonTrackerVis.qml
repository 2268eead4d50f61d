// Placeholder of the document PersonTrackerVis.
import QtQuick 2.15

Item {
}
