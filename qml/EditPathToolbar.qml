// Placeholder of the document EditPathToolbar.
import QtQuick 2.15

Item {
}
