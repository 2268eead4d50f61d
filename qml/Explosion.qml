// Placeholder of the document Explosion.
import QtQuick 2.15

Item {
}
