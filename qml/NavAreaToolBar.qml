// Placeholder of the document NavAreaToolBar.
import QtQuick 2.15

Item {
}
