// Placeholder of the document StationToolBar.
import QtQuick 2.15

Item {
}
