// Placeholder of the document JobListView.
import QtQuick 2.15

Item {
}
