#include "srcs/drawings/debugobjects.h"

#include "srcs/drawings/circledebugobject.h"
#include "srcs/drawings/imagedebugobject.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/drawings/linedebugobject.h"
#include "srcs/base/peerimagedecoder.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/drawings/textdebugobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

#include <cmath>
#include <memory>

// A parsed drawing document on its way through the image decoder.
struct DebugDrawingDocument
{
    int robotId = 0;
    int generation = 0;
    bool parsed = false;
    QJsonObject root;
    // The one copy of the payload the image files are read from.
    QByteArray payload;
    // Per element of "images": its file's index among the decoded images, -1 when refused.
    QVector<int> imageFiles;
};
using DebugDrawingDocumentPointer = std::shared_ptr<const DebugDrawingDocument>;
Q_DECLARE_METATYPE(DebugDrawingDocumentPointer)

namespace {

QPointer<DebugObjects> current;

const QString RobotFrame = QStringLiteral("robot");

double number(const QJsonObject &element, const char *name)
{
    return JsonReader::toDouble(element.value(QLatin1String(name)));
}

QString text(const QJsonObject &element, const char *name)
{
    return JsonReader::toString(element.value(QLatin1String(name)));
}

// Offsets and sizes: a number that is not whole reads 0.
qint64 wholeNumber(const QJsonObject &element, const char *name)
{
    const double value = number(element, name);
    return value == std::trunc(value) && std::abs(value) < 9.0e15 ? qint64(value) : 0;
}

QJsonArray array(const QJsonObject &root, const char *name)
{
    return root.value(QLatin1String(name)).toArray();
}

} // namespace

const QString DebugObjects::CorridorKey = QStringLiteral("corridorLine");

DebugObjects::DebugObjects(QObject *parent)
    : QObject(parent)
    , m_badDocument(lcDrawings, "Debug drawing document not read:")
    , m_badImage(lcDrawings, "Debug drawing image refused:")
    , m_badFrame(lcDrawings, "Debug drawing refused:")
    , m_tooMany(lcDrawings, "Debug drawing refused, the robot has too many:")
    , m_longText(lcDrawings, "Debug drawing text cut to its first 1024 characters:")
    , m_largeText(lcDrawings, "Debug drawing text pixel size cut:")
{
    current = this;
}

DebugObjects::~DebugObjects()
{
    reset();
}

DebugObjects *DebugObjects::instance()
{
    return current;
}

QStringList DebugObjects::textKeys()
{
    return TextDebugObject::textKeys();
}

void DebugObjects::reset()
{
    for (Loader &loader : m_loaders)
        ++loader.generation;
    for (Loader &loader : m_loaders) {
        if (loader.budget)
            loader.budget->releaseAll(PixelBudget::DrawingSlots);
    }
    QMap<int, Drawings> all;
    {
        QMutexLocker lock(&m_mutex);
        all.swap(m_robots);
    }
    for (const Drawings &drawings : qAsConst(all))
        qDeleteAll(drawings);
}

void DebugObjects::clear(int robotId)
{
    ++m_loaders[robotId].generation;
    if (const std::shared_ptr<PixelBudget> &budget = m_loaders[robotId].budget)
        budget->releaseAll(PixelBudget::DrawingSlots);
    Drawings drawings;
    {
        QMutexLocker lock(&m_mutex);
        drawings = m_robots.take(robotId);
    }
    qDeleteAll(drawings);
}

void DebugObjects::removeObject(int robotId, const QString &key)
{
    makeEntry(robotId);
    removeObjects(robotId, {key});
}

void DebugObjects::removeObjects(int robotId, const QStringList &keys)
{
    if (!m_robots.contains(robotId))
        return;
    for (const QString &key : keys) {
        if (DebugObject *object = take(robotId, key)) {
            qCDebug(lcDrawings).noquote() << "Remove robotId:" << robotId << "key:" << key;
            if (object->type() == DebugObject::ImageType)
                budgetFor(robotId).release(PixelBudget::drawingSlot(key));
            delete object;
        }
    }
}

QVariant DebugObjects::getObject(int robotId, const QString &key) const
{
    const auto drawings = m_robots.constFind(robotId);
    if (drawings == m_robots.constEnd())
        return QVariant();
    return QVariant::fromValue(drawings->value(key));
}

QImage DebugObjects::image(int robotId, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto *object = qobject_cast<const ImageDebugObject *>(m_robots.value(robotId).value(key));
    return object ? object->image() : QImage();
}

bool DebugObjects::isLoading(int robotId) const
{
    const Loader loader = m_loaders.value(robotId);
    return loader.decoder && !loader.decoder->isIdle();
}

void DebugObjects::loadData(int robotId, const QByteArray &json, const QByteArray &payload)
{
    qCDebug(lcDrawings).noquote() << "DebugObjects::loadData" << logExcerpt(json);
    // A document that is refused, for whatever reason, removes the robot's drawings.
    const JsonReader::Result read = JsonReader::parseObject(json, DocumentLimits::Drawings);
    auto document = std::make_shared<DebugDrawingDocument>();
    document->robotId = robotId;
    document->generation = m_loaders[robotId].generation;
    document->root = read.object();
    document->parsed = !read.refused(
        [&](const QString &reason) { m_badDocument.warn(QStringLiteral("robot %1: %2").arg(robotId).arg(reason)); });

    QVector<QByteArray> files;
    const QJsonArray images = array(document->root, "images");
    if (!images.isEmpty())
        document->payload = QByteArray(payload.constData(), payload.size());
    for (const QJsonValue &value : images) {
        const QJsonObject element = value.toObject();
        const qint64 offset = wholeNumber(element, "offset");
        const qint64 size = wholeNumber(element, "size");
        if (offset < 0 || size < 0 || offset + size > payload.size()) {
            m_badImage.warn(QStringLiteral("Error loading image with key %1 from data - offset:%2 size:%3 is larger "
                                           "than payloadData.size:%4")
                                .arg(text(element, "key")).arg(offset).arg(size).arg(payload.size()));
            document->imageFiles << -1;
            continue;
        }
        document->imageFiles << files.size();
        files << QByteArray::fromRawData(document->payload.constData() + offset, int(size));
    }

    // Without images to wait for, and nothing of the robot's on its way, at once.
    if (files.isEmpty() && !isLoading(robotId)) {
        apply(*document, {}, {});
        return;
    }
    // The document's images replace the robot's: together they get what the camera frame and
    // the cost map leave of the budget.
    const qint64 room = budgetFor(robotId).room(PixelBudget::DrawingSlots, true);
    decoderFor(robotId)->decodeAll(files, QVariant::fromValue(DebugDrawingDocumentPointer(document)),
                                   qMin(room, PeerImageDecoder::MaxPixels));
}

PixelBudget &DebugObjects::budgetFor(int robotId)
{
    Loader &loader = m_loaders[robotId];
    if (!loader.budget)
        loader.budget = PixelBudget::forOwner(robotId);
    return *loader.budget;
}

PeerImageDecoder *DebugObjects::decoderFor(int robotId)
{
    Loader &loader = m_loaders[robotId];
    if (!loader.decoder) {
        loader.decoder = new PeerImageDecoder(QStringLiteral("drawings of robot %1").arg(robotId), this);
        connect(loader.decoder, &PeerImageDecoder::decodedAll, this,
                [this, decoder = loader.decoder](const QVector<QImage> &images, const QVariant &tag) {
                    const auto document = tag.value<DebugDrawingDocumentPointer>();
                    // A document from before the robot's drawings were cleared is out of date.
                    if (!document || document->generation != m_loaders.value(document->robotId).generation)
                        return;
                    QVector<bool> tooLarge(images.size());
                    for (int i = 0; i < images.size(); ++i)
                        tooLarge[i] = decoder->wasTooLarge(i);
                    apply(*document, images, tooLarge);
                });
    }
    return loader.decoder;
}

void DebugObjects::apply(const DebugDrawingDocument &document, const QVector<QImage> &images,
                         const QVector<bool> &tooLarge)
{
    const int robotId = document.robotId;
    QSet<QString> named;
    const QJsonObject &root = document.root;
    for (const QJsonValue &value : array(root, "lines")) {
        const QJsonObject e = value.toObject();
        const QString key = text(e, "key");
        named << key;
        setLine(robotId, text(e, "cs"), key, number(e, "x0"), number(e, "y0"), number(e, "x1"), number(e, "y1"),
                text(e, "color"), number(e, "width"));
    }
    for (const QJsonValue &value : array(root, "circles")) {
        const QJsonObject e = value.toObject();
        const QString key = text(e, "key");
        named << key;
        setCircle(robotId, text(e, "cs"), key, number(e, "x"), number(e, "y"), number(e, "radius"),
                  number(e, "lineWidth"), text(e, "color"), text(e, "fillColor"));
    }
    // "rectangles" are not drawn.
    const QJsonArray imageElements = array(root, "images");
    // Every image drawing this document does not give a new image is gone by its end (not
    // named, or named by another kind of drawing): its pixels count as freed from the start,
    // so that the document's own images find the room they were decoded for.
    // An image refused for its size against the budget keeps the one its key holds.
    QSet<QString> imageKeys;
    for (int i = 0; i < imageElements.size(); ++i) {
        const int file = document.imageFiles.value(i, -1);
        if (file >= 0 && (!images.value(file).isNull() || tooLarge.value(file)))
            imageKeys << text(imageElements.at(i).toObject(), "key");
    }
    PixelBudget &budget = budgetFor(robotId);
    const Drawings held = m_robots.value(robotId);
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        if (it.value()->type() == DebugObject::ImageType && !imageKeys.contains(it.key()))
            budget.release(PixelBudget::drawingSlot(it.key()));
    }
    for (int i = 0; i < imageElements.size(); ++i) {
        const QJsonObject e = imageElements.at(i).toObject();
        const QString key = text(e, "key");
        const int file = document.imageFiles.value(i, -1);
        if (file < 0)
            continue;
        const QImage image = images.value(file);
        if (image.isNull() && tooLarge.value(file) && m_robots.value(robotId).contains(key)) {
            named << key;
            continue;
        }
        if (image.isNull()) {
            qCDebug(lcDrawings).noquote() << "Error loading image with key" << key << "from data - offset:"
                                          << wholeNumber(e, "offset") << "size:" << wholeNumber(e, "size");
            continue;
        }
        named << key;
        setImage(robotId, text(e, "cs"), key, image, number(e, "x"), number(e, "y"), number(e, "opacity"));
    }
    for (const QJsonValue &value : array(root, "texts")) {
        const QJsonObject e = value.toObject();
        named << text(e, "key");
        setText(robotId, e.toVariantMap());
    }

    QStringList unnamed;
    for (const QString &key : m_robots.value(robotId).keys()) {
        if (!named.contains(key) && key != CorridorKey)
            unnamed << key;
    }
    removeObjects(robotId, unnamed);
}

bool DebugObjects::refusedInRobotFrame(int robotId, const QString &cs)
{
    if (cs != RobotFrame || robotId >= 0)
        return false;
    m_badFrame.warn(QStringLiteral("Cannot create object in robot coordinate system for robotId %1").arg(robotId));
    return true;
}

template <typename T, typename Make>
T *DebugObjects::place(int robotId, const QString &key, Make make, bool *created)
{
    *created = false;
    makeEntry(robotId);
    DebugObject *held = m_robots.value(robotId).value(key);
    if (auto *same = qobject_cast<T *>(held))
        return same;
    if (held)
        removeObject(robotId, key);
    if (m_robots.value(robotId).size() >= MaxObjectsPerRobot) {
        m_tooMany.warn(QStringLiteral("robot %1, key %2 (at most %3)").arg(robotId).arg(key).arg(MaxObjectsPerRobot));
        return nullptr;
    }
    T *object = make();
    // Handed to the scene through getObject(): the registry, not the collector, deletes it.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    store(robotId, key, object);
    *created = true;
    return object;
}

void DebugObjects::announce(DebugObject *object, bool created)
{
    emit object->dataChanged();
    // Last, so that the scene finds a complete object.
    if (created)
        emit objectAdded(object->robotId(), object->key());
}

template <typename T, typename Set>
void DebugObjects::setDrawing(int robotId, const QString &cs, const QString &key, Set set)
{
    if (refusedInRobotFrame(robotId, cs))
        return;
    bool created;
    T *object = place<T>(robotId, key, [&] { return new T(key, robotId, cs); }, &created);
    if (!object)
        return;
    set(object);
    announce(object, created);
}

void DebugObjects::setLine(int robotId, const QString &cs, const QString &key, double x0, double y0, double x1,
                           double y1, const QString &color, double width)
{
    setDrawing<LineDebugObject>(robotId, cs, key, [&](LineDebugObject *line) {
        line->setLine(x0, y0, x1, y1, width);
        line->setColor(color);
    });
}

void DebugObjects::setCircle(int robotId, const QString &cs, const QString &key, double x, double y, double radius,
                             double lineWidth, const QString &color, const QString &fillColor)
{
    setDrawing<CircleDebugObject>(robotId, cs, key, [&](CircleDebugObject *circle) {
        circle->setCircle(x, y, radius, lineWidth, fillColor);
        circle->setColor(color);
    });
}

void DebugObjects::setImage(int robotId, const QString &cs, const QString &key, const QImage &image, double x,
                            double y, double opacity)
{
    if (refusedInRobotFrame(robotId, cs))
        return;
    // The image it replaces counts as freed; beyond the budget the one held stays.
    if (!budgetFor(robotId).hold(PixelBudget::drawingSlot(key), qint64(image.width()) * image.height(),
                                 QStringLiteral("drawing %1").arg(key)))
        return;
    setDrawing<ImageDebugObject>(robotId, cs, key, [&](ImageDebugObject *object) {
        QMutexLocker lock(&m_mutex);
        object->setImage(image, x, y, opacity);
    });
    // Refused for the robot's number of drawings: nothing holds the pixels.
    if (!qobject_cast<ImageDebugObject *>(m_robots.value(robotId).value(key)))
        budgetFor(robotId).release(PixelBudget::drawingSlot(key));
}

void DebugObjects::setText(int robotId, const QVariantMap &object)
{
    const QString key = JsonReader::toString(object.value(QStringLiteral("key")));
    bool created;
    auto *textObject = place<TextDebugObject>(robotId, key, [&] { return new TextDebugObject(key, robotId); }, &created);
    if (!textObject)
        return;
    textObject->setData(TextDebugObject::bounded(object, m_longText, m_largeText));
    if (created)
        emit objectAdded(robotId, key);
}

void DebugObjects::makeEntry(int robotId)
{
    if (m_robots.contains(robotId))
        return;
    QMutexLocker lock(&m_mutex);
    m_robots.insert(robotId, Drawings());
}

void DebugObjects::store(int robotId, const QString &key, DebugObject *object)
{
    QMutexLocker lock(&m_mutex);
    m_robots[robotId].insert(key, object);
}

DebugObject *DebugObjects::take(int robotId, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    return m_robots[robotId].take(key);
}
