// Placeholder of the document PopoverArea.
import QtQuick 2.15

Item {
}
