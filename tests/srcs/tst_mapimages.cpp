// The images the scene loads by id (site maps, the map being edited, cost maps, camera
// images), the map notifier's geometry and signals, and the navigation-map editor: its
// painting, its speck filter and the edited map arriving at the simulated fleet master.

#include "srcs/maps/cameraimageprovider.h"
#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/maps/mapcodec.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/testmain.h"
#include "tests/srcs/fleetlink.h"

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

namespace {

const QString PlannerTopic = QStringLiteral("mapPlannerEdited");
const QRgb Black = 0xff000000;

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The first pixel (column, row) whose value differs from what `expected` gives, or "" if none.
QString firstMismatch(const QImage &image, const std::function<QRgb(int, int)> &expected)
{
    for (int i = 0; i < image.height(); ++i) {
        for (int j = 0; j < image.width(); ++j) {
            if (image.pixel(j, i) != expected(j, i))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(j)
                    .arg(i)
                    .arg(image.pixel(j, i), 8, 16, QLatin1Char('0'))
                    .arg(expected(j, i), 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

QImage decodedPng(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

} // namespace

class TestMapImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mapIds_data();
    void mapIds();
    void cameraIds_data();
    void cameraIds();
    void notifierGeometry();
    void notifierServesBeforeSignal();
    void notifierFollowsFleetController();
    void drawPoint_data();
    void drawPoint();
    void filter_data();
    void filter();
    void editingStartsFromCopies();
    void emptyEditIsNotSent();
    void acceptSaysWhetherSent_data();
    void acceptSaysWhetherSent();
    void editedMapArrivesAsPng();

private:
    FleetLink m_link;

    MyAmbrix4 *m_controller = nullptr;
    MapProvider *m_provider = nullptr;
    MapProviderNotifier *m_notifier = nullptr;
    NavMapPainter *m_painter = nullptr;
    RobotContainer *m_robots = nullptr;
};

void TestMapImages::initTestCase()
{
    // The fleet component binds to the process's first connection: made before any robot's.
    QString error;
    QVERIFY2(m_link.start(true, &error), qPrintable(error));
}

void TestMapImages::cleanupTestCase()
{
    m_link.stop();
}

void TestMapImages::init()
{
    // The notifier follows the fleet controller's maps; the edited map still leaves through
    // the plain fleet component.
    m_controller = new MyAmbrix4;
    setFleetComponent(m_link.component());
    m_provider = new MapProvider;
    m_notifier = new MapProviderNotifier;
    m_painter = new NavMapPainter;
    m_robots = new RobotContainer;
    for (int id : {0, 3, 7})
        m_robots->addRobot(new Robot(id));
}

void TestMapImages::cleanup()
{
    delete m_robots;
    delete m_painter;
    delete m_notifier;
    delete m_provider;
    delete m_controller;
}

void TestMapImages::mapIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("size"); // empty: a null image

    QTest::newRow("default localisation map") << "localisationMap" << QSize(1000, 1000);
    QTest::newRow("no navigation map yet") << "navigationMap" << QSize(0, 0);
    QTest::newRow("ids are case-sensitive") << "LocalisationMap" << QSize(0, 0);
    QTest::newRow("editor before editing") << "navEditor" << QSize(0, 0);
    QTest::newRow("robot 7's cost map") << "costMap7" << QSize(7, 5);
    QTest::newRow("no number reads as robot 0") << "costMapx" << QSize(1, 2);
    QTest::newRow("robot without a cost map") << "costMap3" << QSize(0, 0);
    QTest::newRow("no such robot") << "costMap9" << QSize(0, 0);
    QTest::newRow("unknown preview") << "preview-Halle 4" << QSize(0, 0);
    QTest::newRow("anything else") << "camera" << QSize(0, 0);
}

void TestMapImages::mapIds()
{
    QFETCH(QString, id);
    QFETCH(QSize, size);
    m_robots->findRobot(7)->setCostMap(filled(7, 5, Black), QVariantMap());
    m_robots->findRobot(0)->setCostMap(filled(1, 2, Black), QVariantMap());
    const QImage image = m_provider->requestImage(id, nullptr, QSize(10, 10));
    QCOMPARE(image.size(), size);
    QCOMPARE(image.isNull(), size.isEmpty());
}

void TestMapImages::cameraIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("robotsImage");

    QTest::newRow("robot with an image") << "7" << true;
    QTest::newRow("robot without an image") << "3" << false;
    QTest::newRow("not a number") << "x" << false;
    QTest::newRow("no such robot") << "12" << false;
}

void TestMapImages::cameraIds()
{
    QFETCH(QString, id);
    QFETCH(bool, robotsImage);
    const QImage camera = filled(64, 48, 0xff123456);
    m_robots->findRobot(7)->setImage0(camera);
    CameraImageProvider provider;
    const QImage image = provider.requestImage(id, nullptr, QSize());
    if (robotsImage) {
        QCOMPARE(image, camera);
    } else {
        QCOMPARE(image.size(), QSize(320, 240));
        QCOMPARE(image, QImage(QStringLiteral(":/noCameraImageAvailabe")));
    }
}

void TestMapImages::notifierGeometry()
{
    using N = MapProviderNotifier;
    const auto geometry = [this](N::MapType t) {
        return QVector<double>{m_notifier->offsetx(t), m_notifier->offsety(t), m_notifier->resolution(t),
                               m_notifier->width(t), m_notifier->height(t)};
    };
    const QVector<double> none{0, 0, 0, 0, 0};
    QSignalSpy localisation(m_notifier, &N::localisationMapChanged);
    QSignalSpy navigation(m_notifier, &N::navigationMapChanged);
    QSignalSpy editor(m_notifier, &N::navEditorMapChanged);

    QCOMPARE(geometry(N::LocalisationMap), none);
    QCOMPARE(geometry(N::NavigationMap), none);

    m_notifier->setLocalisationMap(filled(800, 600, Black), {{"offsetx", -12.5}, {"offsety", -7.25}, {"resolution", 0.05}});
    const QVector<double> site{-12.5, -7.25, 0.05, 800, 600};
    QCOMPARE(geometry(N::LocalisationMap), site);
    QCOMPARE(geometry(N::NavigationMap), site);
    QCOMPARE(geometry(N::MapType(2)), none);
    QCOMPARE(geometry(N::MapType(-1)), none);
    QCOMPARE(localisation.count(), 1);

    // A navigation map places nothing: both kinds keep the localisation map's geometry.
    m_notifier->setNavigationMap(filled(40, 30, Black), {{"offsetx", 3.0}});
    QCOMPARE(geometry(N::NavigationMap), site);
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()).size(), QSize(40, 30));
    QCOMPARE(navigation.count(), 1);
    QCOMPARE(localisation.count(), 1);

    // Parameters are replaced whole: a missing key reads as 0 from then on.
    m_notifier->setLocalisationMap(filled(20, 10, Black), {{"offsetx", 1.5}, {"height", 99}});
    QCOMPARE(geometry(N::NavigationMap), (QVector<double>{1.5, 0, 0, 20, 10}));

    m_notifier->setLocalisationMap(QImage(), QVariantMap());
    QCOMPARE(geometry(N::LocalisationMap), none);
    QCOMPARE(localisation.count(), 3);
    QCOMPARE(navigation.count(), 1);

    m_notifier->emitNavEditorMapChanged();
    QCOMPARE(editor.count(), 1);
}

void TestMapImages::notifierServesBeforeSignal()
{
    QSize served;
    connect(m_notifier, &MapProviderNotifier::localisationMapChanged, this, [&] {
        served = m_provider->requestImage(QStringLiteral("localisationMap"), nullptr, QSize()).size();
    });
    m_notifier->setLocalisationMap(filled(33, 44, Black), QVariantMap());
    QCOMPARE(served, QSize(33, 44));
}

void TestMapImages::notifierFollowsFleetController()
{
    QSignalSpy localisation(m_notifier, &MapProviderNotifier::localisationMapChanged);
    QSignalSpy navigation(m_notifier, &MapProviderNotifier::navigationMapChanged);
    emit m_controller->navigationMapChanged(filled(12, 8, Black), QVariantMap());
    QCOMPARE(navigation.count(), 1);
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()).size(), QSize(12, 8));
    emit m_controller->localisationMapChanged(filled(30, 20, Black), {{"resolution", 0.1}});
    QCOMPARE(localisation.count(), 1);
    QCOMPARE(m_notifier->resolution(MapProviderNotifier::NavigationMap), 0.1);
    QCOMPARE(m_notifier->width(MapProviderNotifier::LocalisationMap), 30.0);
}

void TestMapImages::drawPoint_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("forbidden");
    QTest::addColumn<QRect>("painted"); // pixels that take the pen's colour; the rest stay

    const QImage white = filled(200, 100, NavMapPainter::Free);
    const QImage red = filled(20, 20, NavMapPainter::Forbidden);
    QTest::newRow("forbidden square around the cut point") << white << 100.7 << 50.2 << true << QRect(95, 45, 10, 10);
    QTest::newRow("free space stays off the border") << red << 3.0 << 3.0 << false << QRect(1, 1, 7, 7);
    QTest::newRow("free space at the far corner") << red << 19.0 << 19.0 << false << QRect(14, 14, 5, 5);
    QTest::newRow("forbidden area reaches the border") << white << 3.0 << 3.0 << true << QRect(0, 0, 8, 8);
    QTest::newRow("negative values cut toward zero") << white << -0.5 << -0.9 << true << QRect(0, 0, 5, 5);
    QTest::newRow("outside the image") << white << 300.0 << 50.0 << true << QRect();
    QTest::newRow("far outside") << white << -1e300 << 1e300 << true << QRect();
    QTest::newRow("not a number") << white << qQNaN() << 5.0 << true << QRect();
    QTest::newRow("no image") << QImage() << 3.0 << 3.0 << true << QRect();
}

void TestMapImages::drawPoint()
{
    QFETCH(QImage, image);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, forbidden);
    QFETCH(QRect, painted);
    m_notifier->setNavigationMap(image, QVariantMap());
    m_painter->startEditing();
    QSignalSpy notified(m_notifier, &MapProviderNotifier::navEditorMapChanged);
    m_painter->drawPoint(x, y, forbidden);
    QCOMPARE(notified.count(), 1);
    const QImage result = m_painter->image();
    QCOMPARE(result.size(), image.size());
    const QRgb pen = forbidden ? NavMapPainter::Forbidden : NavMapPainter::Free;
    const QString mismatch = firstMismatch(result, [&](int j, int i) {
        return painted.contains(j, i) ? pen : image.pixel(j, i);
    });
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The navigation map the provider serves is not painted on.
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), image);
}

void TestMapImages::filter_data()
{
    QTest::addColumn<QVector<QPoint>>("specks"); // (column, row) on a white 5 x 5 image
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QVector<QPoint>>("remaining");

    using P = QVector<QPoint>;
    QTest::newRow("single speck") << P{{2, 2}} << Black << P{};
    QTest::newRow("two side by side") << P{{2, 2}, {3, 2}} << Black << P{};
    QTest::newRow("row of three eaten from its end") << P{{1, 2}, {2, 2}, {3, 2}} << Black << P{};
    QTest::newRow("L shape stays") << P{{1, 1}, {2, 1}, {1, 2}} << Black << P{{1, 1}, {2, 1}, {1, 2}};
    QTest::newRow("transparent speck") << P{{2, 2}} << MapCodec::Unknown << P{};
    QTest::newRow("border pixels stay") << P{{0, 2}, {4, 4}, {2, 0}} << Black << P{{0, 2}, {4, 4}, {2, 0}};
    QTest::newRow("border neighbour counts") << P{{0, 1}, {1, 1}, {0, 2}} << Black << P{{0, 1}, {1, 1}, {0, 2}};
    QTest::newRow("beside one border pixel") << P{{0, 2}, {1, 2}} << Black << P{{0, 2}};
}

void TestMapImages::filter()
{
    QFETCH(QVector<QPoint>, specks);
    QFETCH(QRgb, colour);
    QFETCH(QVector<QPoint>, remaining);
    QImage image = filled(5, 5, NavMapPainter::Free);
    for (const QPoint &p : specks)
        image.setPixel(p, colour);
    m_notifier->setNavigationMap(image, QVariantMap());
    m_painter->startEditing();
    QSignalSpy notified(m_notifier, &MapProviderNotifier::navEditorMapChanged);
    m_painter->filterNavMap();
    QCOMPARE(notified.count(), 1);
    const QString mismatch = firstMismatch(m_painter->image(), [&](int j, int i) {
        return remaining.contains(QPoint(j, i)) ? image.pixel(j, i) : NavMapPainter::Free;
    });
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestMapImages::editingStartsFromCopies()
{
    QSignalSpy notified(m_notifier, &MapProviderNotifier::navEditorMapChanged);
    m_painter->startEditing();
    QVERIFY(m_painter->image().isNull());
    // The provider's default map is no map of the master's: a reset starts nothing from it.
    m_painter->resetNavMap();
    QVERIFY(m_painter->image().isNull());
    // The fleet's localisation map, decoded, is one.
    const QImage localisation = filled(20, 10, Black);
    const QByteArray png = MapCodec::encode(localisation);
    QSignalSpy localisationShown(m_notifier, &MapProviderNotifier::localisationMapChanged);
    m_controller->mapEvent(png.constData(), uint(png.size()), zel::veldo::api2::Ambrix4MapInfo());
    QTRY_COMPARE(localisationShown.count(), 1);
    m_painter->resetNavMap();
    QCOMPARE(m_painter->image(), localisation);
    QCOMPARE(m_provider->requestImage(QStringLiteral("navEditor"), nullptr, QSize()), m_painter->image());
    m_painter->rejectChanges();

    const QImage navigation = filled(30, 30, Black);
    m_notifier->setNavigationMap(navigation, QVariantMap());
    m_painter->startEditing();
    m_painter->drawPoint(15, 15, false);
    const QImage painted = m_painter->image();
    QCOMPARE(painted.pixel(15, 15), NavMapPainter::Free);
    // Rejecting leaves the edit; the next start begins again from the navigation map.
    m_painter->rejectChanges();
    QCOMPARE(m_painter->image(), painted);
    m_painter->startEditing();
    QCOMPARE(m_painter->image(), navigation);
    QCOMPARE(notified.count(), 5);
}

void TestMapImages::emptyEditIsNotSent()
{
    m_link.fleet().clearFrames();
    m_painter->startEditing(); // no navigation map yet: nothing to edit
    QVERIFY(m_painter->image().isNull());
    m_painter->drawPoint(3, 3, true);
    QVERIFY(!m_painter->acceptChanges().value(QStringLiteral("sent")).toBool());
    // A command sent afterwards arrives alone: the empty map went nowhere before it.
    QVERIFY(FleetCommand::send(QStringLiteral("ClearError 4")));
    QVERIFY(m_link.fleet().waitForFrames(QStringLiteral("fleetcom_request"), 1, FleetLink::Wait));
    QCOMPARE(m_link.fleet().frames(PlannerTopic).size(), 0);
}

void TestMapImages::acceptSaysWhetherSent_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sent");

    QTest::newRow("a map") << QSize(40, 30) << true;
    // Wider than the PNG writer writes (a million pixels a row): the encoding gives no bytes.
    QTest::newRow("a map the encoder refuses") << QSize(1000001, 1) << false;
}

// The result says whether the edited map went; one that could not be encoded is told to the
// operator, and nothing leaves.
void TestMapImages::acceptSaysWhetherSent()
{
    QFETCH(QSize, size);
    QFETCH(bool, sent);
    m_notifier->setNavigationMap(filled(size.width(), size.height(), NavMapPainter::Free), QVariantMap());
    m_painter->startEditing();
    QCOMPARE(m_painter->image().size(), size);
    m_link.fleet().clearFrames();
    QSignalSpy told(FleetSendGate::instance(), &FleetSendGate::sendFailed);
    if (!sent)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be encoded as PNG; nothing sent$"));

    QCOMPARE(m_painter->acceptChanges().value(QStringLiteral("sent")).toBool(), sent);
    QCOMPARE(told.count(), sent ? 0 : 1);
    if (!sent)
        QCOMPARE(told.first().at(0).toString(),
                 QStringLiteral("The edited navigation map could not be encoded: nothing was sent."));
    if (sent) {
        QVERIFY(m_link.fleet().waitForFrames(PlannerTopic, 1, FleetLink::Wait));
        return;
    }
    // A command sent afterwards arrives alone.
    QVERIFY(FleetCommand::send(QStringLiteral("ClearError 4")));
    QVERIFY(m_link.fleet().waitForFrames(QStringLiteral("fleetcom_request"), 1, FleetLink::Wait));
    QCOMPARE(m_link.fleet().frames(PlannerTopic).size(), 0);
}

void TestMapImages::editedMapArrivesAsPng()
{
    QImage map = filled(40, 30, MapCodec::Unknown);
    for (int j = 10; j < 30; ++j)
        map.setPixel(j, 15, Black);
    m_notifier->setNavigationMap(map, QVariantMap());
    m_painter->startEditing();
    m_painter->drawPoint(20, 5, false);
    m_painter->drawPoint(5.5, 24.9, true);
    const QImage edited = m_painter->image();
    QCOMPARE(edited.pixel(0, 0), MapCodec::Unknown);

    m_link.fleet().clearFrames();
    m_painter->acceptChanges();
    QVERIFY(m_link.fleet().waitForFrames(PlannerTopic, 1, FleetLink::Wait));
    const QByteArray png = m_link.fleet().frames(PlannerTopic).first().json;
    QVERIFY(png.startsWith("\x89PNG"));
    const QImage arrived = decodedPng(png);
    QCOMPARE(arrived.size(), edited.size());
    QVERIFY(!arrived.hasAlphaChannel());
    const QString mismatch = firstMismatch(arrived.convertToFormat(QImage::Format_ARGB32), [&](int j, int i) {
        const QRgb pixel = edited.pixel(j, i);
        return pixel == MapCodec::Unknown ? MapCodec::WireUnknown : pixel;
    });
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The editor keeps its image as it was, unknown space still transparent.
    QCOMPARE(m_painter->image(), edited);
}

ZEL_TEST_GUILESS_MAIN(TestMapImages)
#include "tst_mapimages.moc"
