// Placeholder of the document PersonVis.
import QtQuick 2.15

Item {
}
