// Placeholder of the document NavAreaBackground.
import QtQuick 2.15

Item {
}
