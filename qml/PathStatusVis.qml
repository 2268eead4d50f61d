// Placeholder of the document PathStatusVis.
import QtQuick 2.15

Item {
}
