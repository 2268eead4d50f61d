// Placeholder of the document AddressInput.
import QtQuick 2.15

Item {
}
