// Placeholder of the document AcceptButton.
import QtQuick 2.15

Item {
}
