// Placeholder of the document DebugVis.
import QtQuick 2.15

Item {
}
