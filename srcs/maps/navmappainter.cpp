#include "srcs/maps/navmappainter.h"

#include "api2/ambrix4.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/noticeboard.h"
#include "srcs/maps/imagerelease.h"
#include "srcs/base/logging.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/site/siteaccept.h"
#include "srcs/site/sitearrival.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QPointer<NavMapPainter> current;

const QString EditedMap = QStringLiteral("edited navigation map");

// The side of the square a point paints, in pixels.
constexpr int PenWidth = 10;

// Cut toward zero; far outside any image for values no int holds.
int pixelCoordinate(double value)
{
    return int(std::trunc(qBound(-1e6, value, 1e6)));
}

QRect innerRect(const QImage &image)
{
    return image.rect().adjusted(1, 1, -1, -1);
}

} // namespace

NavMapPainter::NavMapPainter(QObject *parent)
    : QObject(parent)
{
    connect(&m_compressor, &MapCompressor::mapChanged, this, &NavMapPainter::on_mapCompressor_mapChanged);
    current = this;
}

NavMapPainter::~NavMapPainter()
{
    qCDebug(lcMaps) << "NavMapPainter::~NavMapPainter()";
    if (m_document)
        m_document->endEdit();
    releaseElsewhere(std::exchange(m_sent, QImage()));
    releaseElsewhere(std::exchange(m_image, QImage()));
}

NavMapPainter *NavMapPainter::instance()
{
    return current;
}

void NavMapPainter::load(const QString &mapId)
{
    MapProvider *provider = MapProvider::instance();
    QImage map = provider ? provider->requestImage(mapId, nullptr, QSize()) : QImage();
    // Maps are ARGB32 already.
    if (!map.isNull() && map.format() != QImage::Format_ARGB32)
        map = map.convertToFormat(QImage::Format_ARGB32);
    releaseElsewhere(std::exchange(m_image, std::move(map)));
}

void NavMapPainter::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void NavMapPainter::startEditing()
{
    if (!m_open) {
        MyAmbrix4 *fleet = MyAmbrix4::instance();
        m_document = fleet ? &fleet->navigationMapDocument() : nullptr;
        if (m_document) {
            m_document->beginEdit();
            connect(m_document, &MasterDocument::changedUnderEdit, this, &NavMapPainter::masterChanged,
                    Qt::UniqueConnection);
        }
        setOpen(true);
    }
    m_fromLocalisation = false;
    // The map view shows the master's navigation map from before the console's last Accept until
    // the master's next one comes; the edit stands on what was sent meanwhile
    // (MasterDocument::beginEdit()), and starts from it.
    if (m_document && m_document->showsSend() && !m_sent.isNull()) {
        releaseElsewhere(std::exchange(m_image, m_sent));
    } else {
        releaseElsewhere(std::exchange(m_sent, QImage()));
        load(QStringLiteral("navigationMap"));
    }
    qCDebug(lcMaps).nospace() << "NavMapPainter::startEditing " << m_image.width() << "/" << m_image.height();
    notify();
}

void NavMapPainter::resetNavMap()
{
    NoticeBoard::withdrawFromBoard(std::exchange(m_resetNotice, 0));
    // Only a map of this connection's is the master's: the map provider holds the built-in
    // default map until the first comes, and an earlier connection's after a reconnect.
    const MyAmbrix4 *fleet = MyAmbrix4::instance();
    if (!fleet || !fleet->localisationMapDocument().cameInConnection()) {
        qCInfo(lcMaps) << "navigation map not reset: no localisation map has come in this connection";
        m_resetNotice = NoticeBoard::raiseOnBoard(
            tr("The navigation map was not reset: the fleet master has not sent its localisation map in this "
               "connection."));
        return;
    }
    load(QStringLiteral("localisationMap"));
    m_fromLocalisation = true;
    notify();
}

void NavMapPainter::end(EndReason reason)
{
    m_endReason = reason;
    if (m_document) {
        m_document->endEdit();
        disconnect(m_document, &MasterDocument::changedUnderEdit, this, &NavMapPainter::masterChanged);
    }
    m_document = nullptr;
    m_fromLocalisation = false;
    setOpen(false);
    // What was told of the open edit ends with it.
    NoticeBoard::withdrawFromBoard(m_acceptNotices);
    NoticeBoard::withdrawFromBoard(std::exchange(m_resetNotice, 0));
}

void NavMapPainter::rejectChanges()
{
    if (m_open)
        end(Cancelled);
}

void NavMapPainter::endUnasked(EditorEnd::Reason reason)
{
    if (!m_open)
        return;
    qCInfo(lcMaps) << "navigation-map editor ended unasked";
    end(reason == EditorEnd::ConnectionLost ? ConnectionLost : LocalizationModeChanged);
    NoticeBoard::raiseOnBoard(EditorEnd::notice(reason));
}

void NavMapPainter::masterChanged(MasterDocument::Change change)
{
    if (!m_open)
        return;
    // Sent, the edit would replace a map of the master's that the operator never saw: it ends,
    // before that map is shown. When the connection's first map came only after the editor
    // opened, the edit was made on what an earlier connection left, or on nothing: the master's
    // map arrived, it need not have changed.
    QString text;
    EndReason reason = MasterChanged;
    if (change == MasterDocument::Change::Arrived) {
        qCInfo(lcMaps) << "navigation-map edit ended: the fleet master's navigation map arrived after the editor opened";
        text = tr("The fleet master's navigation map arrived after the editor opened: the changes were not sent.");
        reason = MapArrived;
    } else {
        qCInfo(lcMaps) << "navigation-map edit ended: the fleet master sent another navigation map";
        text = tr("The fleet master changed the navigation map: the changes were not sent.");
    }
    end(reason);
    NoticeBoard::raiseOnBoard(text);
    emit ended(text);
}

QVariantMap NavMapPainter::acceptChanges()
{
    return acceptEdit().toVariantMap();
}

NavMapPainter::Outcome NavMapPainter::acceptEdit()
{
    return Outcome::told(m_acceptNotices, [this] { return send(); });
}

NavMapPainter::Outcome NavMapPainter::send()
{
    Outcome outcome;
    if (!m_open) {
        qCInfo(lcMaps) << "no navigation-map edit is open; nothing sent";
        outcome.reason = m_endReason;
        return outcome;
    }
    if (!m_document) {
        qCWarning(lcMaps) << "navigation map not sent: no fleet controller holds the fleet master's";
        end(NotSent);
        outcome.reason = NotSent;
        return outcome;
    }
    // Whether a map the edit replaces may still be other than what is shown is asked first:
    // asking takes what the connection holds, which may end the connection, or bring another
    // map, and the edit with it.
    QList<MasterDocument::Kind> kinds{MasterDocument::NavigationMap};
    if (m_fromLocalisation)
        kinds << MasterDocument::LocalisationMap;
    const SiteArrival::State arrival = SiteArrival::check(kinds);
    if (!m_open) {
        qCInfo(lcMaps) << "navigation map not sent: the edit ended while the fleet master's documents were taken";
        outcome.reason = m_endReason;
        return outcome;
    }
    zel::veldo::api2::Ambrix4 *fleet = FleetSendGate::admitOrRefuse(EditedMap);
    if (!fleet) {
        end(NotSent);
        outcome.reason = NotSent;
        return outcome;
    }
    if (arrival.holdsAccept()) {
        outcome.open = true;
        outcome.held = true;
        outcome.notices << heldNotice(arrival);
        return outcome;
    }
    // What the console shows of the navigation map is no longer the master's.
    if (m_document->isUnread()) {
        qCInfo(lcMaps) << "navigation map not sent: the fleet master's last navigation map could not be read";
        outcome.notices << m_document->unsentNotice();
        end(NotSent);
        outcome.reason = NotSent;
        return outcome;
    }
    if (m_image.isNull()) {
        qCInfo(lcMaps) << "navigation map not sent: no navigation map is being edited";
        outcome.open = true;
        outcome.notices << tr("Nothing was sent: the fleet master has sent no navigation map to edit. \"Reset the "
                              "navigation map\" starts one from its localisation map.");
        return outcome;
    }
    // Encoded before the connection is asked whether the master takes the edited map from this
    // console (SiteAccept::send()): a master that does not is rare.
    const QString key = m_compressor.compress(m_image, QVariantMap()); // the bytes: on_mapCompressor_mapChanged
    const QByteArray data = std::exchange(m_encoded, QByteArray());
    if (data.isEmpty()) {
        qCWarning(lcMaps).nospace() << "The edited navigation map (" << m_image.width() << " x " << m_image.height()
                                    << ") could not be encoded as PNG; nothing sent";
        FleetSendGate::instance()->tellFailure(tr("The edited navigation map could not be encoded: nothing was sent."));
        end(NotSent);
        outcome.reason = NotSent;
        return outcome;
    }
    SiteAccept accept;
    accept.add(tr("navigation map"), zel::veldo::api2::Ambrix4::MapPlannerEdited, *m_document,
               [data, key](zel::veldo::api2::Ambrix4 *component) {
                   component->sendMapPlannerEdited(data.constData(), uint(data.size()));
                   return key;
               });
    static_cast<SiteAccept::Outcome &>(outcome) = accept.send(fleet);
    if (outcome.open)
        return outcome;
    // Sent: an edit opened before the master's next navigation map comes starts from it.
    m_sent = m_image;
    qCDebug(lcMaps) << "navigation map sent";
    end(Accepted);
    outcome.reason = Accepted;
    return outcome;
}

QString NavMapPainter::heldNotice(const SiteArrival::State &arrival)
{
    const auto named = [](const QList<MasterDocument::Kind> &kinds) {
        QStringList names;
        for (MasterDocument::Kind kind : kinds)
            names << (kind == MasterDocument::LocalisationMap ? tr("localisation map") : tr("navigation map"));
        return names.join(tr(" and "));
    };
    if (!arrival.arriving.isEmpty()) {
        qCInfo(lcMaps).noquote() << "navigation map not sent: the fleet master's" << named(arrival.arriving)
                                 << "still being decoded";
        return (arrival.arriving.size() < 2
                    ? tr("Nothing was sent: the fleet master's %1 is arriving. Press Accept again once it is shown.")
                    : tr("Nothing was sent: the fleet master's %1 are arriving. Press Accept again once they are "
                         "shown."))
            .arg(named(arrival.arriving));
    }
    // What an earlier connection left, or nothing, is shown: sent, the edit would replace the
    // master's own map, which this connection has not brought yet. Said so that it stays true
    // whatever comes: should the master send none by the bound, it is taken to have none, and
    // the edit goes in its place; should its map come and be the one the edit stands on, the
    // edit stays open.
    qCInfo(lcMaps).noquote() << "navigation map not sent: the fleet master's" << named(arrival.awaited)
                             << "not come yet in this connection";
    const int seconds = qMax(1, (arrival.msLeft + 999) / 1000);
    return tr("Nothing was sent: the fleet master had not yet sent its %1 in this connection, so the map might not "
              "have shown its own. Press Accept again once that has come, or after %2 s to send the edit in place of "
              "the fleet master's navigation map.")
        .arg(named(arrival.awaited))
        .arg(seconds);
}

void NavMapPainter::on_mapCompressor_mapChanged(QByteArray data, QVariantMap)
{
    m_encoded = std::move(data);
}

void NavMapPainter::drawPoint(double x, double y, bool forbidden)
{
    qCDebug(lcMaps).nospace() << "NavMapPainter::drawPoint " << x << "/" << y
                              << " forbidden:" << (forbidden ? "true" : "false");
    const int column = pixelCoordinate(x);
    const int row = pixelCoordinate(y);
    const QRect square(column - PenWidth / 2, row - PenWidth / 2, PenWidth, PenWidth);
    const QRect painted = square & (forbidden ? m_image.rect() : innerRect(m_image));
    const QRgb colour = forbidden ? Forbidden : Free;
    for (int i = painted.top(); i <= painted.bottom(); ++i) {
        QRgb *line = reinterpret_cast<QRgb *>(m_image.scanLine(i));
        std::fill(line + painted.left(), line + painted.right() + 1, colour);
    }
    notify();
}

void NavMapPainter::filterNavMap()
{
    qCDebug(lcMaps).nospace() << "NavMapPainter::filterNavMap " << m_image.width() << "/" << m_image.height();
    const QRect inner = innerRect(m_image);
    if (!inner.isEmpty())
        m_image.bits(); // detach once, so the row pointers below stay valid
    for (int i = inner.top(); i <= inner.bottom(); ++i) {
        const QRgb *above = reinterpret_cast<const QRgb *>(m_image.constScanLine(i - 1));
        QRgb *line = reinterpret_cast<QRgb *>(m_image.scanLine(i));
        const QRgb *below = reinterpret_cast<const QRgb *>(m_image.constScanLine(i + 1));
        for (int j = inner.left(); j <= inner.right(); ++j) {
            if (line[j] == Free)
                continue;
            int notFree = 0;
            for (const QRgb *r : {above, static_cast<const QRgb *>(line), below})
                notFree += int(r[j - 1] != Free) + int(r[j] != Free) + int(r[j + 1] != Free);
            if (notFree <= 2)
                line[j] = Free;
        }
    }
    notify();
}

void NavMapPainter::notify()
{
    if (MapProviderNotifier *notifier = MapProviderNotifier::instance())
        notifier->emitNavEditorMapChanged();
}
