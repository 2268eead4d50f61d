// Placeholder of the document DebugVisCircle.
import QtQuick 2.15

Item {
}
