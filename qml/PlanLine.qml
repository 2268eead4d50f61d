// A band 10 px thick between two points, coloured from green (cost 0) to red (cost 1), as
// Constants.js placeLine() places it.
import QtQuick 2.15

Rectangle {
    id: planLine
    objectName: "line"

    width: 1
    height: 10
    color: "lightgreen"
    opacity: 0.5
    visible: false
}
