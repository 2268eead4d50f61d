// A metre grid of 100 by 100 cells, each labelled with the map coordinates of its top-left
// corner. Centred on the content origin it covers -50 m to +50 m in both axes.
import QtQuick 2.15
import QtQuick.Layouts 1.15

Item {
    id: grid
    objectName: "grid"

    property bool gridLabelsVisible: false

    // The cells are made when the grid is first shown: ten thousand items cost start-up time
    // for a grid most sessions never show.
    property bool _shown: false
    onVisibleChanged: if (visible) _shown = true
    Component.onCompleted: if (visible) _shown = true

    width: 10000
    height: 10000
    visible: false

    GridLayout {
        anchors.fill: parent
        rows: 100
        columns: 100
        rowSpacing: 0
        columnSpacing: 0

        Repeater {
            model: grid._shown ? 10000 : 0

            Rectangle {
                id: cell
                width: 100
                height: 100
                Layout.preferredWidth: 100
                Layout.preferredHeight: 100
                color: "transparent"
                border.width: 1
                border.color: "lightGrey"

                readonly property int cellX: (index % 100) * 100
                readonly property int cellY: Math.floor(index / 100) * 100

                Text {
                    color: "black"
                    font.pixelSize: 10
                    visible: grid.gridLabelsVisible
                    rotation: -map.rotation
                    text: "(" + (cell.cellX - 5000) / 100 + " , " + -(cell.cellY - 5000) / 100 + ")"
                }
            }
        }
    }
}
