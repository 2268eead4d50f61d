// Placeholder of the document MainToolbar.
import QtQuick 2.15

Item {
}
