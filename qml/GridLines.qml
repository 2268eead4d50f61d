// Placeholder of the document GridLines.
import QtQuick 2.15

Item {
}
