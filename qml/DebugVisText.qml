// Placeholder of the document DebugVisText.
import QtQuick 2.15

Item {
}
