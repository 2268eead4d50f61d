// Placeholder of the document NavMapEditor.
import QtQuick 2.15

Item {
}
