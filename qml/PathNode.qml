// Placeholder of the document PathNode.
import QtQuick 2.15

Item {
}
