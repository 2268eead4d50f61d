#pragma once

#include "srcs/base/logging.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>

class DebugObject;
class PeerImageDecoder;
class PixelBudget;
struct DebugDrawingDocument;

// The debug drawings of the fleet master (robot id -1) and of every robot, per robot and key.
// The registry owns the objects and marks them as owned by C++, so the scene's JavaScript
// collector never deletes one; the scene refers to them, hears of new ones through
// objectAdded() and of their end through DebugObject::removed().
//
// A drawing document names every drawing its robot shall have: lines, circles, images and
// texts, in that order; drawings it does not name are removed. Its images are decoded off the
// GUI thread by the peer-image decoder; the document is applied whole once they are back, so documents of one robot are
// applied in order, and a document still waiting gives way to a newer one of the same robot.
// A robot's drawing images share its pixel budget with its camera frame and cost map (the
// fleet master's have one of their own): a document's images together get what the budget
// leaves beside the camera and the cost map, and an image beyond the budget is refused.
class DebugObjects : public QObject
{
    Q_OBJECT
    // The properties a text drawing may set on the scene's text item (TextDebugObject).
    Q_PROPERTY(QStringList textKeys READ textKeys CONSTANT)

public:
    // Drawings one robot may hold; a drawing beyond them is refused with a log line.
    static constexpr int MaxObjectsPerRobot = 2000;
    // The line a robot's carrot channel draws. It comes and goes with that channel's documents,
    // so a drawing document that does not name it leaves it alone.
    static const QString CorridorKey; // "corridorLine"

    explicit DebugObjects(QObject *parent = nullptr);
    // Deletes every drawing, as reset() does.
    ~DebugObjects() override;

    // The process's instance: the one made last and not yet destroyed.
    static DebugObjects *instance();

    Q_INVOKABLE void reset();
    Q_INVOKABLE void removeObject(int robotId, const QString &key);
    // The DebugObject* under the key (null when there is none); invalid while the robot has no
    // entry.
    Q_INVOKABLE QVariant getObject(int robotId, const QString &key) const;

    // Applies a drawing document and its payload (image file bytes at the offsets the document
    // gives). Both are copied as far as needed.
    void loadData(int robotId, const QByteArray &json, const QByteArray &payload);
    // True while a document of the robot waits for its images.
    bool isLoading(int robotId) const;

    void setLine(int robotId, const QString &cs, const QString &key, double x0, double y0, double x1, double y1,
                 const QString &color, double width);
    void setCircle(int robotId, const QString &cs, const QString &key, double x, double y, double radius,
                   double lineWidth, const QString &color, const QString &fillColor);
    void setImage(int robotId, const QString &cs, const QString &key, const QImage &image, double x, double y,
                  double opacity);
    // The text's whole description, its "key" included; kept as TextDebugObject::bounded()
    // bounds it.
    void setText(int robotId, const QVariantMap &object);
    void removeObjects(int robotId, const QStringList &keys);
    // Deletes the robot's drawings and its entry; a document of it still on its way is dropped.
    void clear(int robotId);

    // The image of an image drawing, or a null image. Any thread (the image provider's).
    QImage image(int robotId, const QString &key) const;

    static QStringList textKeys();

signals:
    void objectAdded(int robotId, QString key);

private:
    using Drawings = QMap<QString, DebugObject *>;
    struct Loader
    {
        PeerImageDecoder *decoder = nullptr;
        int generation = 0; // counts clear() and reset(): older documents are dropped
        std::shared_ptr<PixelBudget> budget;
    };

    // `tooLarge`, per image: refused for its size against the budget's room.
    void apply(const DebugDrawingDocument &document, const QVector<QImage> &images, const QVector<bool> &tooLarge);
    PeerImageDecoder *decoderFor(int robotId);
    PixelBudget &budgetFor(int robotId);
    bool refusedInRobotFrame(int robotId, const QString &cs);
    template <typename T, typename Make>
    T *place(int robotId, const QString &key, Make make, bool *created);
    // Lines, circles and images: refused in the robot frame of the fleet master, else placed,
    // set and announced.
    template <typename T, typename Set>
    void setDrawing(int robotId, const QString &cs, const QString &key, Set set);
    void announce(DebugObject *object, bool created);

    // The map changes under m_mutex, which image() takes in its thread.
    void makeEntry(int robotId);
    void store(int robotId, const QString &key, DebugObject *object);
    DebugObject *take(int robotId, const QString &key);

    QMap<int, Drawings> m_robots;
    QHash<int, Loader> m_loaders;
    mutable QMutex m_mutex;
    RepeatedWarning m_badDocument;
    RepeatedWarning m_badImage;
    RepeatedWarning m_badFrame;
    RepeatedWarning m_tooMany;
    RepeatedWarning m_longText;
    RepeatedWarning m_largeText;
};
