// Placeholder of the document MessageBox.
import QtQuick 2.15

Item {
}
