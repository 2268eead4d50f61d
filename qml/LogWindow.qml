// Placeholder of the document LogWindow.
import QtQuick 2.15

Item {
}
