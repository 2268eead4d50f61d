// Placeholder of the document PathNetworkVis.
import QtQuick 2.15

Item {
}
