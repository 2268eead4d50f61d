#include "srcs/robots/veldosmartnavigationplanner.h"

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/peerimagedecoder.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/robots/robotcom.h"

#include <QJsonArray>

namespace {

const QString Elements = QStringLiteral("elements");
const QString Payload = QStringLiteral("payload");
const QString Type = QStringLiteral("type");
const QString CostMapType = QStringLiteral("costMap");
const QString AlphaMaskType = QStringLiteral("alphaMask");

// The composed cost map is 32-bit ARGB; converting it in the decoding thread keeps whole
// images off the GUI thread.
QImage finishImage(QImage image, int index, const QVariant &document)
{
    const QVariantMap element = document.toMap().value(Elements).toList().value(index).toMap();
    if (JsonReader::toString(element.value(Type)) == CostMapType)
        return image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

} // namespace

VeldoSmartNavigationPlanner::VeldoSmartNavigationPlanner(const zel::veldo::api2::ComId &id, RobotCom *owner)
    : SmartNavigationPlanner(id)
    , m_owner(owner)
    , m_decoder(new PeerImageDecoder(QStringLiteral("cost map of robot %1").arg(owner ? owner->robotId() : -1),
                                     finishImage, this))
    , m_badRange(lcRobots, "Cost-map image outside the payload skipped:")
{
    connect(m_decoder, &PeerImageDecoder::decodedAll, this, &VeldoSmartNavigationPlanner::onImagesDecoded);
}

void VeldoSmartNavigationPlanner::smartNavigationPlannerEvent(const char *jsonData, const unsigned int jsonDataSize,
                                                              const char *, const unsigned int)
{
    const QByteArray json = RobotCom::viewOf(jsonData, jsonDataSize);
    qCDebug(lcRobots) << "smartnavigationplannerEvent";
    qCDebug(lcRobots).noquote() << logExcerpt(json);
    // A document that is refused, for whatever reason, is an empty plan: the robot no longer
    // drives the plan it had.
    const JsonReader::Result read = JsonReader::parse(json, DocumentLimits::Plan);
    const bool refused = read.refused(lcRobots, QtDebugMsg, QStringLiteral("navigation plan shown empty:"));
    const QJsonArray points = refused ? QJsonArray() : read.object().value(QStringLiteral("DATA")).toArray();
    NavigationPlan plan;
    plan.reserve(points.size());
    for (const QJsonValue &value : points) {
        const QJsonObject point = value.toObject();
        plan << NavigationPlanPoint(JsonReader::toDouble(point.value(QStringLiteral("x"))),
                                    JsonReader::toDouble(point.value(QStringLiteral("y"))),
                                    JsonReader::toDouble(point.value(QStringLiteral("c"))));
    }
    emit m_owner->navigationPlanChanged(plan);
}

void VeldoSmartNavigationPlanner::smartNavigationCostMapEvent(const char *jsonData, const unsigned int jsonDataSize,
                                                              const char *data, const unsigned int dataSize)
{
    qCDebug(lcRobots) << "VeldoSmartNavigationPlanner::smartNavigationCostMapEvent";
    const QByteArray json = RobotCom::bytesOf(jsonData, jsonDataSize);
    qCDebug(lcRobots).noquote() << logExcerpt(json);
    if (json.isEmpty() || !data || dataSize == 0)
        return;
    const JsonReader::Result read = JsonReader::parse(json, DocumentLimits::CostMap);
    if (read.refused(lcRobots, QtDebugMsg, QStringLiteral("cost map dropped:")))
        return;
    const QJsonObject root = read.object();
    m_parameters.clear();
    for (const char *key : {"resolution", "offsetx", "offsety"})
        m_parameters.insert(QLatin1String(key), JsonReader::toDouble(root.value(QLatin1String(key))));

    // The images are views into the document's one copy of the payload, which travels with
    // the request as its tag and so outlives them.
    const QByteArray payload = RobotCom::bytesOf(data, dataSize);
    const QJsonArray info = root.value(QStringLiteral("INFO")).toArray();
    QVariantList elements;
    QVector<QByteArray> images;
    for (const QJsonValue &value : info) {
        const QJsonObject element = value.toObject();
        const qint64 size = JsonReader::toInt(element.value(QStringLiteral("dataSize")));
        const qint64 offset = JsonReader::toInt(element.value(QStringLiteral("dataOffset")));
        if (size < 0 || offset < 0 || offset + size > payload.size()) {
            m_badRange.warn(QStringLiteral("offset %1, size %2, payload %3").arg(offset).arg(size).arg(payload.size()));
            continue;
        }
        elements << element.toVariantMap();
        images << QByteArray::fromRawData(payload.constData() + offset, int(size));
    }
    if (images.isEmpty())
        return;
    // Once the last document has been composed, the same images give the same results; only
    // the placement is new. Decoding them again would cost a robot's worth of processor time
    // every second. The results are held in the robot's budget already.
    if (m_hasComposed && m_decoder->isIdle() && payload == m_composedPayload && elements == m_composedElements) {
        for (const QImage &image : qAsConst(m_composedResults))
            emit m_owner->costMapChanged(image, m_parameters);
        return;
    }
    // The document's images together get the room the robot's budget leaves the cost map; its
    // masks are dropped once applied, but they are decoded beside it.
    const qint64 room = m_owner ? m_owner->budget().room(PixelBudget::CostMapSlot) : PeerImageDecoder::MaxPixels;
    m_decoder->decodeAll(images, QVariantMap{{Elements, elements}, {Payload, payload}},
                         qMin(room, PeerImageDecoder::MaxPixels));
}

bool VeldoSmartNavigationPlanner::isIdle() const
{
    return m_decoder->isIdle();
}

void VeldoSmartNavigationPlanner::onImagesDecoded(const QVector<QImage> &images, const QVariant &document)
{
    const QVariantList elements = document.toMap().value(Elements).toList();
    // The results depend on this document alone when it starts with its cost map and every
    // image decoded (a refused one would be warned about again).
    bool selfContained = !elements.isEmpty() && images.size() == elements.size()
                         && JsonReader::toString(elements.first().toMap().value(Type)) == CostMapType;
    QVector<QImage> results;
    // A cost map beyond the budget ends the document: the one held stays shown.
    bool refused = false;
    for (int i = 0; i < images.size() && i < elements.size() && !refused; ++i) {
        const QVariantMap element = elements.at(i).toMap();
        const QString type = JsonReader::toString(element.value(Type));
        const QImage &image = images.at(i);
        if (image.isNull())
            selfContained = false;
        qCDebug(lcRobots) << "on_imageReady " << type;
        if (type == CostMapType) {
            qCDebug(lcRobots) << "costMap == type" << "  width:" << image.width() << "  height:" << image.height();
            // Refused for its size against the budget's room: the one held stays as well.
            if (m_decoder->wasTooLarge(i)) {
                refused = true;
                continue;
            }
            if (m_owner && !m_owner->budget().hold(PixelBudget::CostMapSlot, qint64(image.width()) * image.height(),
                                                   QStringLiteral("cost map"))) {
                refused = true;
                continue;
            }
            m_costMap = image;
        } else if (type == AlphaMaskType && !image.isNull()) {
            qCDebug(lcRobots) << "type == alphaMask" << "  format:" << image.format();
            applyMask(m_costMap, image);
        }
        if (JsonReader::toBool(element.value(QStringLiteral("EOF")))) {
            results << m_costMap;
            emit m_owner->costMapChanged(m_costMap, m_parameters);
        }
    }
    if (refused)
        selfContained = false;
    m_hasComposed = selfContained;
    m_composedPayload = selfContained ? document.toMap().value(Payload).toByteArray() : QByteArray();
    m_composedElements = selfContained ? elements : QVariantList();
    m_composedResults = selfContained ? results : QVector<QImage>();
}

bool VeldoSmartNavigationPlanner::applyMask(QImage &costMap, const QImage &mask)
{
    if (costMap.isNull() || costMap.size() != mask.size())
        return false;
    if (costMap.format() != QImage::Format_ARGB32)
        costMap = costMap.convertToFormat(QImage::Format_ARGB32);
    const int width = costMap.width();
    // Every image format holds at least one bit per pixel, so byte x / 8 lies in the row.
    for (int y = 0; y < costMap.height(); ++y) {
        const uchar *bits = mask.constScanLine(y);
        QRgb *pixels = reinterpret_cast<QRgb *>(costMap.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits[x / 8] & (0x80 >> (x % 8)))
                pixels[x] = 0x00000000;
        }
    }
    return true;
}
