// The navigation map being edited, laid exactly over the navigation map; in the pencil and
// rubber sub-modes a press and every movement while pressed paint forbidden or free cells.
import QtQuick 2.15
import ambrix.mapprovidernotifier 1.0
import ambrix.navmappainter 1.0
import "Constants.js" as Global

Image {
    id: navMapEditorImage
    objectName: "navMapEditorImage"

    property real scalex: 1.0
    property real scaley: 1.0
    // Shown once the painter has copied a map into the editor: before that the provider has
    // no image to give.
    readonly property string _editorSource: "image://MapProvider/navEditor"

    smooth: false
    cache: false
    transform: Scale { xScale: navMapEditorImage.scalex; yScale: navMapEditorImage.scaley }

    onVisibleChanged: if (visible) NavMapPainter.startEditing()

    Connections {
        target: MapProviderNotifier
        function onNavEditorMapChanged() {
            console.debug("onNavEditorMapChanged")
            map.placeMapImage(navMapEditorImage, MapProviderNotifier.NavigationMap)
            navMapEditorImage.source = ""
            navMapEditorImage.source = navMapEditorImage._editorSource
        }
    }

    MouseArea {
        id: editorMouseArea
        objectName: "editorMouseArea"
        anchors.fill: parent
        enabled: mainWindow.userInteractionMode === Global.editNavMapMode
                 && (mainWindow.userInteractionSubMode === Global.editNavMapPencilMode
                     || mainWindow.userInteractionSubMode === Global.editNavMapRubberMode)

        readonly property bool forbidden: mainWindow.userInteractionSubMode === Global.editNavMapPencilMode

        onPressed: function(mouse) {
            console.debug("editNavMap pressed at " + mouse.x + " " + mouse.y)
            NavMapPainter.drawPoint(mouse.x, mouse.y, forbidden)
        }
        onPositionChanged: function(mouse) {
            console.debug("editNavMap onPositionChanged " + mouse.x + " " + mouse.y)
            NavMapPainter.drawPoint(mouse.x, mouse.y, forbidden)
        }
    }
}
