// Placeholder of the document PopoverWindow.
import QtQuick 2.15

Item {
}
