// Placeholder of the document ConnectDialog.
import QtQuick 2.15

Item {
}
