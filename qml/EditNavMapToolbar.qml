// Placeholder of the document EditNavMapToolbar.
import QtQuick 2.15

Item {
}
