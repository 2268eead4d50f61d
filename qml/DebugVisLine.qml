// Placeholder of the document DebugVisLine.
import QtQuick 2.15

Item {
}
