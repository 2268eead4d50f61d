// Placeholder of the document HelpView.
import QtQuick 2.15

Item {
}
