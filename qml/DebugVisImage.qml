// Placeholder of the document DebugVisImage.
import QtQuick 2.15

Item {
}
