// Placeholder of the document LogManager.
import QtQuick 2.15

Item {
}
