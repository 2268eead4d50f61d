// Placeholder of the document PathToolBar.
import QtQuick 2.15

Item {
}
