// Placeholder of the document PopoverBase.
import QtQuick 2.15

Item {
}
