#include "srcs/maps/navmappainter.h"

#include "api2/ambrix4.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/noticeboard.h"
#include "srcs/maps/imagerelease.h"
#include "srcs/base/logging.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/mapprovidernotifier.h"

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
    // Maps are ARGB32 already; only the embedded default map may need converting.
    if (!map.isNull() && map.format() != QImage::Format_ARGB32)
        map = map.convertToFormat(QImage::Format_ARGB32);
    releaseElsewhere(std::exchange(m_image, std::move(map)));
}

void NavMapPainter::startEditing()
{
    m_editing = true;
    load(QStringLiteral("navigationMap"));
    qCDebug(lcMaps).nospace() << "NavMapPainter::startEditing " << m_image.width() << "/" << m_image.height();
    notify();
}

void NavMapPainter::resetNavMap()
{
    load(QStringLiteral("localisationMap"));
    notify();
}

void NavMapPainter::rejectChanges()
{
    m_editing = false;
}

void NavMapPainter::endUnasked(EditorEnd::Reason reason)
{
    if (!m_editing)
        return;
    m_editing = false;
    qCInfo(lcMaps) << "navigation-map editor ended unasked";
    NoticeBoard::raiseOnBoard(EditorEnd::notice(reason));
}

bool NavMapPainter::acceptChanges()
{
    m_editing = false;
    if (m_image.isNull()) {
        qCInfo(lcMaps) << "No navigation map is being edited; nothing sent";
        return false;
    }
    // The connection is asked once, before the image is encoded, so that the editor can end
    // as its cancel does; what the encoding gives goes through the component let through.
    m_sendingTo = FleetSendGate::admitOrRefuse(EditedMap);
    if (!m_sendingTo)
        return false;
    m_sent = false;
    m_compressor.compress(m_image, QVariantMap()); // sends from on_mapCompressor_mapChanged
    m_sendingTo = nullptr;
    return std::exchange(m_sent, false);
}

void NavMapPainter::on_mapCompressor_mapChanged(QByteArray data, QVariantMap)
{
    zel::veldo::api2::Ambrix4 *fleet = std::exchange(m_sendingTo, nullptr);
    if (!fleet)
        return;
    if (data.isEmpty()) {
        qCWarning(lcMaps).nospace() << "The edited navigation map (" << m_image.width() << " x " << m_image.height()
                                    << ") could not be encoded as PNG; nothing sent";
        FleetSendGate::instance()->tellFailure(
            tr("The edited navigation map could not be encoded: nothing was sent."));
        return;
    }
    fleet->sendMapPlannerEdited(data.constData(), uint(data.size()));
    m_sent = true;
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
