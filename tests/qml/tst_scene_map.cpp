// The map view: site maps and cost maps placed in the map frame, zooming about the pointer,
// and the debug drawing layer.

#include "srcs/app/appsettings.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/qml/scenemap.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace scenetesting;
using namespace scenemap;

class TestSceneMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void placesMapImage();
    void wheelZoomKeepsPointUnderPointer_data();
    void wheelZoomKeepsPointUnderPointer();
    void showsScenarioMap();
    void navigationMapPlacedInEitherOrder_data();
    void navigationMapPlacedInEitherOrder();
    void costMapLinesUpWithMap();
    void textDrawingSetsOnlyAllowedProperties();
    void circleDrawing();
    void robotFrameDrawingsFollowThePose_data();
    void robotFrameDrawingsFollowThePose();
    void fleetRobotDrawsInItsOwnFrame();
    void robotItemsOnlyForRobotsThatStay();

private:
    // Connects the simulated fleet with its robots held still, unless it is connected: the
    // functions before the first that uses it see no fleet's map. Each function that uses it
    // calls this, so that each passes alone.
    bool connectFleet();
    QQuickItem *find(const QString &objectName) const;
    // The item of the fleet master's drawing under the key.
    QQuickItem *drawing(const QString &objectName, const QString &key) const;
    // The item of any line, circle or image drawing of the robot under the key.
    QQuickItem *robotDrawing(int robotId, const QString &key) const;
    SceneFixture m_scene;
};

void TestSceneMap::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
}

void TestSceneMap::cleanup()
{
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

bool TestSceneMap::connectFleet()
{
    if (m_scene.fleet())
        return true;
    QString error;
    if (!m_scene.connectToFleet(&error)) {
        qWarning().noquote() << error;
        return false;
    }
    m_scene.fleet()->holdMotion(true);
    return true;
}

QQuickItem *TestSceneMap::find(const QString &objectName) const
{
    return m_scene.item(objectName);
}

QQuickItem *TestSceneMap::drawing(const QString &objectName, const QString &key) const
{
    const char *reference = objectName == QLatin1String("debugVisText") ? "debugTextData" : "debugCircleData";
    for (QQuickItem *item : find(QStringLiteral("debugVis"))->findChildren<QQuickItem *>(objectName)) {
        const QObject *object = item->property(reference).value<QObject *>();
        if (object && object->property("robotId").toInt() == -1 && object->property("key").toString() == key)
            return item;
    }
    return nullptr;
}

QQuickItem *TestSceneMap::robotDrawing(int robotId, const QString &key) const
{
    for (QQuickItem *item : find(QStringLiteral("debugVis"))->findChildren<QQuickItem *>()) {
        for (const char *reference : {"debugLineData", "debugCircleData", "debugImageData"}) {
            const QObject *object = item->property(reference).value<QObject *>();
            if (object && object->property("robotId").toInt() == robotId && object->property("key").toString() == key)
                return item;
        }
    }
    return nullptr;
}

namespace {

struct RobotPose
{
    double x, y, phi; // metres, degrees
};

// A point of the robot's frame in the map's content item: through the robot's pose, with
// the scene's y axis flipped.
QPointF inContent(const RobotPose &pose, const QPointF &robotFrame)
{
    const double a = pose.phi * M_PI / 180;
    const double x = pose.x + std::cos(a) * robotFrame.x() - std::sin(a) * robotFrame.y();
    const double y = pose.y + std::sin(a) * robotFrame.x() + std::cos(a) * robotFrame.y();
    return QPointF(100 * x, -100 * y);
}

bool samePoint(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 0.5 && qAbs(a.y() - b.y()) < 0.5;
}

QString pointText(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

} // namespace

void TestSceneMap::placesMapImage()
{
    // 0.05 m per pixel, 1000 pixels high, lower-left corner at (-10, -20): the image's top-left
    // corner lies at (-1000, -3000) scene pixels and one image pixel covers 5 scene pixels.
    QImage image(400, 1000, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 980, 20, 20, Qt::red); // the lower-left square metre
    MapProviderNotifier::instance()->setLocalisationMap(
        image, QVariantMap{{QStringLiteral("offsetx"), -10.0}, {QStringLiteral("offsety"), -20.0},
                           {QStringLiteral("resolution"), 0.05}, {QStringLiteral("width"), 400},
                           {QStringLiteral("height"), 1000}});
    QQuickItem *mapImage = find(QStringLiteral("mapImage"));
    QVERIFY(mapImage);
    QTRY_COMPARE_WITH_TIMEOUT(mapImage->property("status").toInt(), 1 /* Image.Ready */, Wait);
    QCOMPARE(mapImage->x(), -1000.0);
    QCOMPARE(mapImage->y(), -3000.0);
    QCOMPARE(mapImage->property("scalex").toDouble(), 5.0);
    QCOMPARE(mapImage->property("scaley").toDouble(), 5.0);

    showAt(m_scene, QPointF(-9, -19), QPoint(300, 400));
    QTRY_VERIFY_WITH_TIMEOUT(near(grab(m_scene).pixelColor(windowPoint(m_scene, QPointF(-9.5, -19.5)).toPoint()), Qt::red), Wait);
    const QImage shown = grab(m_scene);
    QVERIFY(near(shown.pixelColor(windowPoint(m_scene, QPointF(-8.7, -18.3)).toPoint()), Qt::blue));
    QVERIFY(near(shown.pixelColor(windowPoint(m_scene, QPointF(-9.5, -18.7)).toPoint()), Qt::blue));
}

void TestSceneMap::wheelZoomKeepsPointUnderPointer_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("factor");
    QTest::newRow("up zooms in") << 120 << true << 1.05;
    QTest::newRow("down zooms out") << -120 << true << 0.95;
    QTest::newRow("a large step is one step") << -960 << true << 0.95;
    QTest::newRow("horizontal zooms in") << 120 << false << 1.05;
}

void TestSceneMap::wheelZoomKeepsPointUnderPointer()
{
    QFETCH(int, delta);
    QFETCH(bool, vertical);
    QFETCH(double, factor);
    QQuickItem *c = content(m_scene);
    const double before = c->property("scaleFactor").toDouble();
    const QPointF pointer(210, 330);
    const QPointF under = c->mapFromScene(pointer);
    QWheelEvent wheel(pointer, m_scene.window()->mapToGlobal(pointer.toPoint()), QPoint(),
                      vertical ? QPoint(0, delta) : QPoint(delta, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(m_scene.window(), &wheel);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(c->property("scaleFactor").toDouble() - before * factor) < 1e-9, Wait);
    const QPointF after = c->mapToScene(under);
    QVERIFY2(qAbs(after.x() - pointer.x()) <= 1 && qAbs(after.y() - pointer.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
}

void TestSceneMap::showsScenarioMap()
{
    content(m_scene)->setProperty("scaleFactor", 1.0);
    QVERIFY(connectFleet());
    QQuickItem *mapImage = find(QStringLiteral("mapImage"));
    // The scenario's map "Hall": 20 by 15 m, lower-left corner at (0, 0).
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(mapImage->y() + 1500) < 0.01, Wait);
    QVERIFY(qAbs(mapImage->x()) < 0.01);
    // Black markers of 0.2 m at known metres, on a light floor.
    showAt(m_scene, QPointF(10, 7.5), QPoint(300, 400));
    const auto dark = [](const QColor &c) { return c.lightness() < 90; };
    QTRY_VERIFY_WITH_TIMEOUT(dark(grab(m_scene).pixelColor(windowPoint(m_scene, QPointF(10, 7.5)).toPoint())), Wait);
    const QImage shown = grab(m_scene);
    saveScreenshot(shown, QStringLiteral("scenario-map"));
    QVERIFY(dark(shown.pixelColor(windowPoint(m_scene, QPointF(10.05, 7.6)).toPoint())));
    QVERIFY(!dark(shown.pixelColor(windowPoint(m_scene, QPointF(10.5, 7.5)).toPoint())));
    QVERIFY(!dark(shown.pixelColor(windowPoint(m_scene, QPointF(10, 7.8)).toPoint())));
}

void TestSceneMap::navigationMapPlacedInEitherOrder_data()
{
    // Each row's maps lie somewhere no earlier map lay, clear of the scenario's hall and of
    // what stands in it, so that a map placed by an older geometry shows as misplaced.
    QTest::addColumn<bool>("navigationFirst");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("resolution");
    QTest::addColumn<QPointF>("offset"); // metres: the maps' lower-left corner
    QTest::newRow("localisation map first") << false << QSize(200, 120) << 0.05 << QPointF(30, 20);
    QTest::newRow("navigation map first") << true << QSize(160, 140) << 0.04 << QPointF(-36, 26);
}

// The two maps come from two decoders and arrive in either order. The navigation map (and the
// editor's image over it) is placed by the localisation map's geometry, whichever came first.
void TestSceneMap::navigationMapPlacedInEitherOrder()
{
    QFETCH(bool, navigationFirst);
    QFETCH(QSize, pixels);
    QFETCH(double, resolution);
    QFETCH(QPointF, offset);
    MapProviderNotifier *notifier = MapProviderNotifier::instance();
    MapProvider *provider = MapProvider::instance();
    const auto navigationMap = [provider] {
        QSize size;
        return provider->requestImage(QStringLiteral("navigationMap"), &size, QSize());
    };
    // The scenario's own maps are in before this test sends its own: a localisation map has
    // given its geometry, and a navigation map is there.
    QVERIFY(connectFleet());
    QTRY_VERIFY_WITH_TIMEOUT(notifier->resolution(MapProviderNotifier::LocalisationMap) > 0, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!navigationMap().isNull(), Wait);

    // A free floor; the navigation map forbids one square of 20 pixels in it.
    QImage floor(pixels, QImage::Format_Grayscale8);
    floor.fill(254);
    QImage planner = floor;
    const QRect forbidden(40, 40, 20, 20);
    QPainter(&planner).fillRect(forbidden, Qt::black);
    const auto document = [&](const char *topic, const QImage &image) {
        zel::simfleet::Document d;
        d.topic = QLatin1String(topic);
        QBuffer buffer(&d.json);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        d.geometry = zel::simfleet::MapGeometry{pixels.width(), pixels.height(), resolution, offset.x(), offset.y()};
        return d;
    };
    const auto localisationArrived = [&] {
        return notifier->width(MapProviderNotifier::LocalisationMap) == pixels.width()
               && notifier->height(MapProviderNotifier::LocalisationMap) == pixels.height()
               && notifier->offsetx(MapProviderNotifier::LocalisationMap) == offset.x();
    };
    const auto navigationArrived = [&] { return navigationMap().size() == pixels; };
    // A map and how to tell that the console has it.
    QVector<QPair<zel::simfleet::Document, std::function<bool()>>> deliveries = {
        {document("map", floor), localisationArrived}, {document("mapPlanner", planner), navigationArrived}};
    if (navigationFirst)
        std::swap(deliveries[0], deliveries[1]);
    // Each waits for the one before it, so that the order is the row's.
    for (const auto &delivery : qAsConst(deliveries)) {
        QVERIFY(m_scene.fleet()->publish(delivery.first));
        QTRY_VERIFY_WITH_TIMEOUT(delivery.second(), Wait);
    }

    // Placed as the map view places a map: one image pixel covers 100 x resolution scene pixels,
    // and the image's bottom-left pixel lies at the offset; within a thousandth of a pixel, as
    // the wire carries the geometry in single precision.
    const double scale = 100 * resolution;
    const QPointF topLeft(100 * offset.x(), -100 * (pixels.height() * resolution + offset.y()));
    for (const char *name : {"navMapImage", "navMapEditor"}) {
        QQuickItem *image = find(QLatin1String(name));
        QVERIFY(image);
        const auto placed = [&] {
            return qAbs(image->property("scalex").toDouble() - scale) < 1e-3
                   && qAbs(image->property("scaley").toDouble() - scale) < 1e-3
                   && qAbs(image->x() - topLeft.x()) < 1e-3 && qAbs(image->y() - topLeft.y()) < 1e-3;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(QStringLiteral("%1 at %2 scaled by %3, not at %4 scaled by %5")
                                                      .arg(QLatin1String(name), pointText(image->position()))
                                                      .arg(image->property("scalex").toDouble())
                                                      .arg(pointText(topLeft))
                                                      .arg(scale)),
                                  Wait);
    }

    // On screen the forbidden square shows darker than the free floor around it.
    const auto metresOf = [&](const QPointF &pixel) {
        return QPointF(offset.x() + pixel.x() * resolution, offset.y() + (pixels.height() - pixel.y()) * resolution);
    };
    const QPointF inside = metresOf(QRectF(forbidden).center());
    const QPointF beside = metresOf(QRectF(forbidden).center() + QPointF(2 * forbidden.width(), 0));
    showAt(m_scene, inside, QPoint(300, 400));
    const auto dark = [](const QColor &c) { return c.lightness() < 128; };
    QTRY_VERIFY_WITH_TIMEOUT(dark(grab(m_scene).pixelColor(windowPoint(m_scene, inside).toPoint())), Wait);
    const QImage shown = grab(m_scene);
    saveScreenshot(shown, QStringLiteral("navigation-map-arriving-%1").arg(navigationFirst ? "first" : "last"));
    QVERIFY(!dark(shown.pixelColor(windowPoint(m_scene, beside).toPoint())));
}

void TestSceneMap::costMapLinesUpWithMap()
{
    QVERIFY(connectFleet());
    // A robot held at a known pose: its cost map is centred on it.
    const int robotId = m_scene.fleet()->robotId(0);
    QTRY_VERIFY_WITH_TIMEOUT(robotItem(m_scene, robotId), Wait);
    Robot *robot = RobotContainer::instance()->findRobot(robotId);
    QVERIFY(robot);
    QSignalSpy costMaps(robot, &Robot::costMapChanged);
    MyAmbrix4::instance()->setRobotPose(robotId, 8, 6, 0);
    robot->setCostMapEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(robot->pose()->x() - 8) < 1e-6 && qAbs(robot->pose()->y() - 6) < 1e-6, Wait);
    // The first cost map may have left before the robot was placed.
    costMaps.clear();
    QTRY_VERIFY_WITH_TIMEOUT(costMaps.count() >= 2, Wait);
    QQuickItem *image = nullptr;
    for (QQuickItem *i : content(m_scene)->findChildren<QQuickItem *>(QStringLiteral("costMapImage"))) {
        if (i->parent() == robotItem(m_scene, robotId))
            image = i;
    }
    QVERIFY(image);
    QTRY_VERIFY_WITH_TIMEOUT(image->isVisible() && image->property("status").toInt() == 1, Wait);
    // The image's middle (in its own pixels, through its scale) on the robot's position.
    const QPointF middle = image->mapToItem(content(m_scene), QPointF(image->width() / 2, image->height() / 2));
    QVERIFY2(qAbs(middle.x() - 800) < 0.5 && qAbs(middle.y() + 600) < 0.5,
             qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));
    showAt(m_scene, QPointF(8, 6), QPoint(300, 400));
    saveScreenshot(grab(m_scene), QStringLiteral("cost-map"));
    robot->setCostMapEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(!image->isVisible(), Wait);
}

void TestSceneMap::textDrawingSetsOnlyAllowedProperties()
{
    DebugObjects *drawings = DebugObjects::instance();
    QQuickItem *layer = find(QStringLiteral("debugVis"));
    QVERIFY(layer);
    const bool layerVisible = layer->isVisible();
    drawings->setText(-1, QVariantMap{{QStringLiteral("key"), QStringLiteral("note")},
                                      {QStringLiteral("text"), QStringLiteral("<img src=\"/veldotop\">hi")},
                                      {QStringLiteral("textFormat"), 1},
                                      {QStringLiteral("parent.x"), 500},
                                      {QStringLiteral("parent.visible"), false},
                                      {QStringLiteral("visible"), true},
                                      {QStringLiteral("color"), QStringLiteral("red")},
                                      {QStringLiteral("font.pixelSize"), 30},
                                      {QStringLiteral("font.bold"), true},
                                      {QStringLiteral("rotation"), 45},
                                      {QStringLiteral("x"), 1.5},
                                      {QStringLiteral("y"), 2}});
    QQuickItem *text = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((text = drawing(QStringLiteral("debugVisText"), QStringLiteral("note"))), Wait);
    QCOMPARE(text->property("text").toString(), QStringLiteral("<img src=\"/veldotop\">hi"));
    QCOMPARE(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
    QCOMPARE(text->property("color").value<QColor>(), QColor(Qt::red));
    QCOMPARE(text->property("font").value<QFont>().pixelSize(), 30);
    QVERIFY(text->property("font").value<QFont>().bold());
    QCOMPARE(text->rotation(), 45.0);
    QCOMPARE(text->x(), 150.0);
    QCOMPARE(text->y(), -200.0);
    // Nothing beyond the text item, and only the allowed properties of it.
    QCOMPARE(layer->x(), 0.0);
    QCOMPARE(text->parentItem(), layer);
    QCOMPARE(layer->isVisible(), layerVisible);

    // A changed drawing updates its item in place; a removed one takes it along.
    drawings->setText(-1, QVariantMap{{QStringLiteral("key"), QStringLiteral("note")},
                                      {QStringLiteral("text"), QStringLiteral("there")},
                                      {QStringLiteral("x"), 3}, {QStringLiteral("y"), -1}});
    QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), QStringLiteral("there"), Wait);
    QCOMPARE(text->x(), 300.0);
    QCOMPARE(text->y(), 100.0);
    QPointer<QQuickItem> gone(text);
    drawings->removeObject(-1, QStringLiteral("note"));
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), Wait);
}

void TestSceneMap::circleDrawing()
{
    // Radius 0.5 m at (1, 1): a 100 px disc whose box starts at (50, -150).
    DebugObjects::instance()->setCircle(-1, QStringLiteral("map"), QStringLiteral("ring"), 1, 1, 0.5, 0.05,
                                        QStringLiteral("black"), QStringLiteral("red"));
    QQuickItem *circle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((circle = drawing(QStringLiteral("debugVisCircle"), QStringLiteral("ring"))), Wait);
    QCOMPARE(circle->x(), 50.0);
    QCOMPARE(circle->y(), -150.0);
    QCOMPARE(circle->width(), 100.0);
    QCOMPARE(circle->height(), 100.0);
    QCOMPARE(circle->property("radius").toDouble(), 50.0);
    QPointer<QQuickItem> gone(circle);
    DebugObjects::instance()->removeObject(-1, QStringLiteral("ring"));
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), Wait);
}

void TestSceneMap::robotFrameDrawingsFollowThePose_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("phi"); // the first pose's heading; the second turns on by 120
    QTest::newRow("line, heading 0") << "line" << 0.0;
    QTest::newRow("line, heading 90") << "line" << 90.0;
    QTest::newRow("circle, heading 135") << "circle" << 135.0;
    QTest::newRow("image, heading -30") << "image" << -30.0;
}

// A robot's drawings in its own frame: hidden until the robot has a pose, then every point
// through the robot's full pose, and along with the robot when it moves, their items left as
// they are.
void TestSceneMap::robotFrameDrawingsFollowThePose()
{
    QFETCH(QString, kind);
    QFETCH(double, phi);
    // The fleet's tables would take the robot of this test away again.
    if (m_scene.fleet())
        m_scene.fleet()->holdDocuments(true);
    m_scene.console()->object<AppSettings>()->setShowDebugVis(true);
    const int id = 77;
    auto *robot = new Robot(id);
    RobotContainer::instance()->addRobot(robot);
    DebugObjects *drawings = DebugObjects::instance();
    const QString robotFrame = QStringLiteral("robot");
    const QString key = QStringLiteral("probe");
    // The reference points of each kind: a point of the item and where it lies in the robot's
    // frame (metres), or, for the image's far corner, in image pixels from its near corner.
    QList<QPair<QPointF, QPointF>> points; // (item point, robot-frame metres)
    if (kind == QLatin1String("line")) {
        drawings->setLine(id, robotFrame, key, 0.3, -0.2, 1.1, 0.4, QStringLiteral("magenta"), 0.05);
    } else if (kind == QLatin1String("circle")) {
        drawings->setCircle(id, robotFrame, key, 0.6, 0.25, 0.1, 0.02, QStringLiteral("black"), QStringLiteral("magenta"));
    } else {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        drawings->setImage(id, robotFrame, key, image, 0.5, -0.3, 1.0);
    }
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = robotDrawing(id, key)), Wait);
    if (kind == QLatin1String("line")) {
        const double h = item->height() / 2;
        points = {{QPointF(0, h), QPointF(0.3, -0.2)}, {QPointF(item->width(), h), QPointF(1.1, 0.4)}};
    } else if (kind == QLatin1String("circle")) {
        QCOMPARE(item->width(), 20.0);
        points = {{QPointF(item->width() / 2, item->height() / 2), QPointF(0.6, 0.25)}};
    } else {
        QCOMPARE(item->width(), 40.0);
        // The near corner at its point; the far end of its top edge 40 px along the robot's
        // heading: the image turns with the robot.
        points = {{QPointF(0, 0), QPointF(0.5, -0.3)}, {QPointF(40, 0), QPointF(0.9, -0.3)}};
    }
    // No pose yet: not shown.
    QVERIFY(!robot->hasPose());
    QVERIFY(!item->isVisible());

    QQuickItem *map = content(m_scene);
    const auto lies = [&](const RobotPose &pose) {
        for (const auto &p : qAsConst(points)) {
            const QPointF shown = item->mapToItem(map, p.first);
            const QPointF expected = inContent(pose, p.second);
            if (!samePoint(shown, expected)) {
                qWarning().noquote() << kind << "point" << pointText(p.second) << "at" << pointText(shown)
                                     << "not at" << pointText(expected);
                return false;
            }
        }
        return true;
    };
    const RobotPose first{3, 2, phi};
    robot->setApi2Pose(first.x, first.y, first.phi, 0, 0, 0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(item->isVisible(), Wait);
    QVERIFY(lies(first));
    // Shown beside the robot's own item.
    QTRY_VERIFY_WITH_TIMEOUT(robotItem(m_scene, id) && robotItem(m_scene, id)->opacity() == 1.0
                                 && robotItem(m_scene, id)->x() == 300,
                             Wait);
    showAt(m_scene, QPointF(3.5, 2), QPoint(300, 400));
    saveScreenshot(grab(m_scene), QStringLiteral("robot-frame-") + kind + QStringLiteral("-") + QString::number(phi));

    // The robot moves and turns: the drawing goes along, its own item unchanged.
    const QRectF geometry(item->position(), item->size());
    const double rotation = item->rotation();
    const RobotPose second{-1.5, 4, phi + 120};
    robot->setApi2Pose(second.x, second.y, second.phi, 0, 0, 0, 2);
    QVERIFY(lies(second));
    QCOMPARE(QRectF(item->position(), item->size()), geometry);
    QCOMPARE(item->rotation(), rotation);

    QPointer<QQuickItem> gone(item);
    RobotContainer::instance()->removeRobot(id);
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), Wait);
    QCOMPARE(drawings->getObject(id, key), QVariant());
    if (m_scene.fleet())
        m_scene.fleet()->holdDocuments(false);
}

// The simulated robot's heading line, 0.8 m ahead in its own frame, drawn ahead of the robot
// wherever it stands and however it is turned.
void TestSceneMap::fleetRobotDrawsInItsOwnFrame()
{
    QVERIFY(connectFleet());
    m_scene.console()->object<AppSettings>()->setShowDebugVis(true);
    const int robotId = m_scene.fleet()->robotId(0);
    QTRY_VERIFY_WITH_TIMEOUT(robotItem(m_scene, robotId), Wait);
    Robot *robot = RobotContainer::instance()->findRobot(robotId);
    QVERIFY(robot);
    QQuickItem *line = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((line = robotDrawing(robotId, QStringLiteral("heading"))), Wait);
    QCOMPARE(line->parentItem()->objectName(), QStringLiteral("debugVisRobotFrame"));

    // The robot's other drawings, its corridor among them, could cover the line on screen: the
    // robot keeps only its heading line while its documents are held.
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    fleet->holdDocuments(true);
    const auto release = qScopeGuard([fleet] { fleet->holdDocuments(false); });
    // The drawings without the map-frame ones, the carrot without the corridor.
    const auto publishWithout = [fleet](int channel, const QStringList &keys) {
        zel::simfleet::Document document = fleet->document(zel::simfleet::SimServer::channelTopic(channel), 0);
        QJsonObject object = QJsonDocument::fromJson(document.json).object();
        for (const QString &key : keys)
            object.remove(key);
        document.json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return object.size() > 0 && fleet->publish(document, 0);
    };
    QVERIFY(publishWithout(34, {QStringLiteral("circles"), QStringLiteral("texts")}));
    QVERIFY(publishWithout(1, {DebugObjects::CorridorKey}));
    DebugObjects *drawings = DebugObjects::instance();
    const auto held = [&](const QString &key) { return drawings->getObject(robotId, key).value<QObject *>() != nullptr; };
    QTRY_VERIFY_WITH_TIMEOUT(!held(QStringLiteral("halo")) && !held(DebugObjects::CorridorKey), Wait);
    QCOMPARE(robotDrawing(robotId, QStringLiteral("heading")), line);

    QQuickItem *map = content(m_scene);
    const RobotPose poses[] = {{8, 6, 90}, {12, 9, -150}};
    for (const RobotPose &pose : poses) {
        MyAmbrix4::instance()->setRobotPose(robotId, pose.x, pose.y, pose.phi);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(robot->pose()->x() - pose.x) < 1e-6 && qAbs(robot->pose()->y() - pose.y) < 1e-6
                                     && qAbs(robot->pose()->phi() - pose.phi) < 1e-6,
                                 Wait);
        QVERIFY(line->isVisible());
        const double h = line->height() / 2;
        const QPointF from = line->mapToItem(map, QPointF(0, h));
        const QPointF to = line->mapToItem(map, QPointF(line->width(), h));
        QVERIFY2(samePoint(from, inContent(pose, QPointF(0, 0))), qPrintable(pointText(from)));
        QVERIFY2(samePoint(to, inContent(pose, QPointF(0.8, 0))), qPrintable(pointText(to)));

        showAt(m_scene, QPointF(pose.x, pose.y), QPoint(300, 400));
        const QImage image = grab(m_scene);
        saveScreenshot(image, QStringLiteral("robot-frame-heading-%1").arg(pose.phi));
        const double scale = map->property("scaleFactor").toDouble();
        const int radius = qMax(1, int(2 * scale));
        const auto windowOf = [&](const QPointF &robotFrame) {
            return map->mapToScene(inContent(pose, robotFrame));
        };
        // On screen ahead of the robot, beyond its disc; not where the line would lie unturned,
        // nor at the map's origin.
        QVERIFY(countColour(image, windowOf(QPointF(0.4, 0)), radius, QColor(Qt::magenta)) > 0);
        QCOMPARE(countColour(image, map->mapToScene(QPointF(100 * (pose.x + 0.4), -100 * pose.y)), radius,
                             QColor(Qt::magenta)),
                 0);
    }
}

// The map view makes robot items a slice per frame. Robots added together, half of them
// removed again before their items could all be made: every robot that stays gets exactly one
// item, and none is left for a robot that went.
void TestSceneMap::robotItemsOnlyForRobotsThatStay()
{
    // The fleet's tables would take these robots away again.
    if (m_scene.fleet())
        m_scene.fleet()->holdDocuments(true);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    const auto release = qScopeGuard([fleet] {
        if (fleet)
            fleet->holdDocuments(false);
    });
    RobotContainer *robots = RobotContainer::instance();
    QList<int> staying;
    QList<int> gone;
    for (int i = 0; i < 40; ++i) {
        const int id = 400 + i;
        robots->addRobot(new Robot(id));
        (i % 2 ? gone : staying) << id;
    }
    for (int id : qAsConst(gone))
        robots->removeRobot(id);

    const auto itemsOf = [this](int id) {
        int items = 0;
        for (QQuickItem *child : content(m_scene)->childItems()) {
            if (child->objectName() != QLatin1String("robot"))
                continue;
            const Robot *robot = child->property("robotData").value<Robot *>();
            items += robot && robot->id() == id ? 1 : 0;
        }
        return items;
    };
    const auto settled = [&] {
        for (int id : qAsConst(staying)) {
            if (itemsOf(id) != 1)
                return false;
        }
        for (int id : qAsConst(gone)) {
            if (itemsOf(id) != 0)
                return false;
        }
        return true;
    };
    // The slices end once every robot has its item; nothing more is made after that.
    const QQuickItem *map = m_scene.item(QStringLiteral("rootItem"));
    QVERIFY(map);
    QTRY_VERIFY_WITH_TIMEOUT(settled() && !map->property("robotItemsPending").toBool(), Wait);
    QVERIFY(settled());
    for (int id : qAsConst(staying))
        robots->removeRobot(id);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(staying.cbegin(), staying.cend(), [&](int id) { return itemsOf(id) == 0; }),
                             Wait);
}

SCENE_TEST_MAIN(TestSceneMap)
#include "tst_scene_map.moc"
