// Placeholder of the document PathLine.
import QtQuick 2.15

Item {
}
