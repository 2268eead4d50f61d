// Placeholder of the document NavAreaNode.
import QtQuick 2.15

Item {
}
