// Placeholder of the document ConnectButton.
import QtQuick 2.15

Item {
}
