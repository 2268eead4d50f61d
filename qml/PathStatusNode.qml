// Placeholder of the document PathStatusNode.
import QtQuick 2.15

Item {
}
