#pragma once

#include "srcs/base/editorend.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/base/noticeboard.h"
#include "srcs/maps/mapcompressor.h"
#include "srcs/site/masterdocument.h"
#include "srcs/site/siteaccept.h"
#include "srcs/site/sitearrival.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

// The navigation-map editor: holds the image being edited, paints free space and forbidden
// areas into it, removes specks of obstacle, and sends the result to the fleet master as PNG.
// The scene shows the image as "image://MapProvider/navEditor" and reloads it when the map
// notifier emits navEditorMapChanged(). The border of the map is never turned into free
// space: it keeps the robots inside the map. GUI thread only.
//
// An Accept replaces the master's navigation map with the image, so the edit keeps the rule the
// site's edit keeps, from the same home: the navigation map is a kind of the master's site in a
// MasterDocument (the fleet controller's; the map provider holds the image), which holds each map
// that comes against what the edit stands on and against the console's own sends the master has
// not answered, by the content key of its pixels. A map that is neither ends the edit, its
// changes not sent, before it is shown. The Accept asks SiteArrival for the navigation map only
// (and for the localisation map once the edit started from it): while such a map is still being
// decoded, or this connection has brought none and the bound after it came up has not passed,
// nothing is sent and the edit stays open, with a notice.
//
// The edit opens with startEditing() and ends for one reason (EndReason). What the operator was
// told of the open edit holds while it is open and goes when it ends; how it ended is told as it
// ends, and ended() tells the main window when the master's map ended it.
class NavMapPainter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    // Why the edit ended.
    enum EndReason {
        // Sent by an Accept.
        Accepted,
        // The operator cancelled it, or left the editor's mode.
        Cancelled,
        // An Accept sent nothing and ended it: no connection, the master's last navigation map
        // could not be read, the edited map could not be encoded.
        NotSent,
        // Another navigation map came while it was open.
        MasterChanged,
        // The master's navigation map of this connection came only after the editor opened.
        MapArrived,
        // The connection to the fleet master was lost.
        ConnectionLost,
        // The fleet's localisation mode switched (a map recording began or ended).
        LocalizationModeChanged,
    };
    Q_ENUM(EndReason)

    using Outcome = EditOutcome<EndReason>;

    explicit NavMapPainter(QObject *parent = nullptr);
    ~NavMapPainter() override;

    // The process's instance: the one made last and not yet destroyed.
    static NavMapPainter *instance();

    // Free space, forbidden areas and unknown space in the editor's image.
    static constexpr QRgb Free = 0xffffffff;
    static constexpr QRgb Forbidden = 0xffff0000;

    QImage image() const { return m_image; }
    bool isOpen() const { return m_open; }

    // Opens the edit on the navigation map shown (empty while none has arrived), or, after this
    // console's last Accept until the master's next navigation map comes, on what that Accept
    // sent: the map view shows the master's map from before it until then. On an open edit,
    // starts the image over from there.
    Q_INVOKABLE void startEditing();
    // Leaves the image as it is, until the next start or reset; the edit ends. Nothing while none
    // is open.
    Q_INVOKABLE void rejectChanges();
    // The connection to the fleet master was lost, or the fleet's localisation mode switched:
    // an open edit ends, and says that its changes were not sent (UnaskedEnds, which then has
    // the window leave its mode).
    void endUnasked(EditorEnd::Reason reason);
    // {"sent": bool, "open": bool, "held": bool, "notices": [plain texts], "reason": EndReason,
    // "leavesMode": bool}: see acceptEdit() and EditOutcome.
    Q_INVOKABLE QVariantMap acceptChanges();
    // Sends the image to the fleet master as the edited navigation map, encoded as PNG; the
    // image stays. Takes what the connection holds first (its end, or a map, may end the edit),
    // then asks for the connection (without it nothing is sent and the edit ends, the send
    // gate telling the operator). Holds the edit open, sending nothing, while a map it stands
    // on may still be other than what is shown (SiteArrival), while the image is empty (no map
    // to edit), or while the master does not take the edited map from this console; ends it,
    // sending nothing, while the master's last navigation map could not be read or when the
    // image could not be encoded. Each says why.
    Outcome acceptEdit();
    // Paints the 10 x 10 pixel square around the pixel (x, y), both cut toward zero: forbidden
    // (opaque red) or free (opaque white, never on the border).
    Q_INVOKABLE void drawPoint(double x, double y, bool forbidden);
    // One pass over the inner pixels in reading order: a pixel that is not free becomes free
    // when at most one of its eight neighbours, as the pass has left them, is not free.
    Q_INVOKABLE void filterNavMap();
    // Starts over from the localisation map of this connection; with none (only an earlier
    // connection's, or the built-in default map), starts nothing and says so. Once reset, an
    // Accept also waits for a localisation map being decoded.
    Q_INVOKABLE void resetNavMap();

signals:
    void openChanged();
    // The master's navigation map ended the edit: another map, or its map arriving only after
    // the editor opened. `text` says so. (A lost connection and the localisation mode end it
    // without this: the window hears of them from UnaskedEnds.)
    void ended(const QString &text);

private slots:
    void on_mapCompressor_mapChanged(QByteArray data, QVariantMap parameters);

private:
    void load(const QString &mapId);
    void notify();
    void setOpen(bool open);
    // Ends an open edit for `reason`: closed, and what was told of it while open withdrawn.
    void end(EndReason reason);
    Outcome send();
    // A map of the master's ended the edit (MasterDocument::changedUnderEdit).
    void masterChanged(MasterDocument::Change change);
    // What an Accept held for `arrival` tells the operator.
    static QString heldNotice(const SiteArrival::State &arrival);

    MapCompressor m_compressor;
    QImage m_image;
    // What the last Accept sent: an edit opened before the master's next map starts from it.
    QImage m_sent;
    bool m_open = false;
    EndReason m_endReason = Cancelled;
    // The navigation map's document the open edit stands on (the fleet controller's).
    QPointer<MasterDocument> m_document;
    // The open edit was started over from the localisation map.
    bool m_fromLocalisation = false;
    // What the last Accept, and the last reset, told of the open edit: they go when it ends.
    QList<NoticeBoard::Id> m_acceptNotices;
    NoticeBoard::Id m_resetNotice = 0;
    // While acceptChanges() encodes: the bytes.
    QByteArray m_encoded;
};
