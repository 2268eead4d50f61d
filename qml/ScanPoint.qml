// Placeholder of the document ScanPoint.
import QtQuick 2.15

Item {
}
