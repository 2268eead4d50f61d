// Placeholder of the document Widget.
import QtQuick 2.15

Item {
}
