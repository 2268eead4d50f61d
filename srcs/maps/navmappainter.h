#pragma once

#include "srcs/base/editorend.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/maps/mapcompressor.h"

#include <QImage>
#include <QObject>
#include <QVariantMap>

// The navigation-map editor: holds the image being edited, paints free space and forbidden
// areas into it, removes specks of obstacle, and sends the result to the fleet master as PNG.
// The scene shows the image as "image://MapProvider/navEditor" and reloads it when the map
// notifier emits navEditorMapChanged(). The border of the map is never turned into free
// space: it keeps the robots inside the map. GUI thread only.
class NavMapPainter : public QObject
{
    Q_OBJECT

public:
    explicit NavMapPainter(QObject *parent = nullptr);
    ~NavMapPainter() override;

    // The process's instance: the one made last and not yet destroyed.
    static NavMapPainter *instance();

    // Free space, forbidden areas and unknown space in the editor's image.
    static constexpr QRgb Free = 0xffffffff;
    static constexpr QRgb Forbidden = 0xffff0000;

    QImage image() const { return m_image; }

    // Starts over from the current navigation map (empty while none has arrived): the editor
    // is open until its changes are accepted or rejected.
    Q_INVOKABLE void startEditing();
    // Leaves the image as it is, until the next start or reset; the editor is closed.
    Q_INVOKABLE void rejectChanges();
    // The connection to the fleet master was lost, or the fleet's localisation mode switched:
    // an open editor closes, and says that its changes were not sent (UnaskedEnds, which then
    // has the window leave its mode).
    void endUnasked(EditorEnd::Reason reason);
    // Sends the image to the fleet master as the edited navigation map, encoded as PNG; the
    // image stays. An empty image is not sent: the fleet master would take it as an empty
    // navigation map. True when it was handed to the fleet-master connection; false when
    // nothing was sent: no image, the connection not up (refused at the send gate), or an
    // image the encoder could not write (the operator is told, through the send gate).
    Q_INVOKABLE bool acceptChanges();
    // Paints the 10 x 10 pixel square around the pixel (x, y), both cut toward zero: forbidden
    // (opaque red) or free (opaque white, never on the border).
    Q_INVOKABLE void drawPoint(double x, double y, bool forbidden);
    // One pass over the inner pixels in reading order: a pixel that is not free becomes free
    // when at most one of its eight neighbours, as the pass has left them, is not free.
    Q_INVOKABLE void filterNavMap();
    // Starts over from the localisation map (the default map while none has arrived).
    Q_INVOKABLE void resetNavMap();

private slots:
    void on_mapCompressor_mapChanged(QByteArray data, QVariantMap parameters);

private:
    void load(const QString &mapId);
    void notify();

    MapCompressor m_compressor;
    QImage m_image;
    // From startEditing() until the changes are accepted or rejected.
    bool m_editing = false;
    // While acceptChanges() runs: the component the gate let the image through to, and
    // whether the encoded image went.
    zel::veldo::api2::Ambrix4 *m_sendingTo = nullptr;
    bool m_sent = false;
};
