// Placeholder of the document ModeButton.
import QtQuick 2.15

Item {
}
