// Placeholder of the document MapManagement.
import QtQuick 2.15

Item {
}
