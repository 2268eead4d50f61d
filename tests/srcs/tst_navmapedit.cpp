// The navigation-map editor's edit against a fleet master that publishes nothing by itself: the
// console's fleet controller is handed the master's maps as its connection would hand them
// over, and what the console sends arrives at the master. The edit stands on the navigation map
// it opened on, or on its own last send while the master's answer is awaited; another map ends
// it before it is shown, the same pixels in any bytes keep it. Its Accept sends nothing while a
// map it replaces is still being decoded or has not come in this connection (until the bound),
// while the master's last map could not be read, or while the master does not take the edited
// map; a reset starts only from this connection's localisation map; an answer lost with the
// connection is told. Each editor is held for its own kinds only.

#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/noticeboard.h"
#include "srcs/maps/mapcodec.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/masterdocument.h"
#include "srcs/site/sitearrival.h"
#include "srcs/site/siteedit.h"
#include "tests/api2/busserver.h"
#include "tests/common/privatesettings.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/edittesting.h"
#include "tests/srcs/modelobjects.h"

#include <QBuffer>
#include <QImageWriter>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using zel::veldo::api2::test::BusServer;
using Kind = MasterDocument::Kind;

namespace {

const int kWait = zel::test::patience(30000);
const QString CommandTopic = QStringLiteral("fleetcom_request");
const QString PlannerTopic = QStringLiteral("mapPlannerEdited");
const QString Changed = QStringLiteral("The fleet master changed the navigation map: the changes were not sent.");
const QString Arrived = QStringLiteral("The fleet master's navigation map arrived after the editor opened: the changes "
                                       "were not sent.");
const QString NotReset = QStringLiteral("The navigation map was not reset: the fleet master has not sent its "
                                        "localisation map in this connection.");
// The held Accept's notices, as patterns.
const QString ArrivingPattern = QStringLiteral("^Nothing was sent: the fleet master's %1 is arriving\\. Press Accept "
                                               "again once it is shown\\.$");
const QString AwaitedPattern = QStringLiteral(
    "^Nothing was sent: the fleet master had not yet sent its navigation map in this connection, so the map might not "
    "have shown its own\\. Press Accept again once that has come, or after \\d+ s to send the edit in place of the "
    "fleet master's navigation map\\.$");

// A map of 40 x 30 pixels as the console holds it: unknown space (transparent) in the first
// rows, free space below, a wall of obstacle at the given column.
QImage siteMap(int wall, QRgb obstacle = 0xff000000)
{
    QImage map(40, 30, QImage::Format_ARGB32);
    map.fill(NavMapPainter::Free);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < map.width(); ++x)
            map.setPixel(x, y, MapCodec::Unknown);
    for (int y = 4; y < map.height(); ++y)
        map.setPixel(wall, y, obstacle);
    return map;
}

// The same map as a master may write it itself: the wire's grey for unknown space, through
// another PNG writer at another compression.
QByteArray otherBytes(const QImage &map)
{
    QImage wire = map;
    for (int y = 0; y < wire.height(); ++y)
        for (int x = 0; x < wire.width(); ++x)
            if (wire.pixel(x, y) == MapCodec::Unknown)
                wire.setPixel(x, y, MapCodec::WireUnknown);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0);
    writer.write(wire.convertToFormat(QImage::Format_RGB32));
    return buffer.data();
}

bool matches(const QString &pattern, const QStringList &notices)
{
    return notices.size() == 1 && QRegularExpression(pattern).match(notices.first()).hasMatch();
}

} // namespace

class TestNavMapEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void anotherMapWhileOpen_data();
    void anotherMapWhileOpen();
    void reopenedBeforeItsAnswer_data();
    void reopenedBeforeItsAnswer();
    void acceptWhileAMapArrives_data();
    void acceptWhileAMapArrives();
    void acceptBeforeTheMapCame_data();
    void acceptBeforeTheMapCame();
    void eachEditorHeldForItsOwnKinds_data();
    void eachEditorHeldForItsOwnKinds();
    void resetFromThisConnection_data();
    void resetFromThisConnection();
    void undecodableMapTold_data();
    void undecodableMapTold();
    void mapOfAnEndedConnection_data();
    void mapOfAnEndedConnection();
    void answerLostWithTheConnection_data();
    void answerLostWithTheConnection();
    void mapNotTakenSendsNothing_data();
    void mapNotTakenSendsNothing();
    void editorOpenedBeforeTheMap_data();
    void editorOpenedBeforeTheMap();

private:
    // A master of its own for the row (`refused`: topics it keeps from the console), the
    // console connected to it.
    bool useMaster(const QStringList &refused = QStringList());
    bool reconnect();
    // The console as it starts, connected to the row's master: no map has come, the provider
    // holds only its default map.
    bool freshConsole();
    // Opens the editor on what it shows and paints a forbidden point: the edited image.
    QImage openAndPaint();
    // Hands the fleet controller a map as its connection would, and waits until it is decoded
    // (or refused), unless told not to.
    void give(Kind kind, const QByteArray &bytes, bool wait = true);
    // The edited maps that arrived at the master up to a command of the test's own, which
    // arrives after anything sent before it.
    QList<QByteArray> mapsSent();
    // The one edited map the master received, once it has.
    QByteArray mapSent();

    zel::test::PrivateSettings m_settings;
    std::unique_ptr<ModelObjects> m_model;
    std::unique_ptr<MapProviderNotifier> m_notifier;
    std::unique_ptr<BusServer> m_master;
    std::unique_ptr<NoticeBoard> m_board;
    std::unique_ptr<MapProvider> m_provider;
    std::unique_ptr<NavMapPainter> m_painter;
    // The master's maps of each row, as they are shown.
    const QImage m_navigation = siteMap(10);
    const QImage m_localisation = siteMap(20);
};

void TestNavMapEdit::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    m_model = std::make_unique<ModelObjects>();
    // The notifier follows the fleet controller's maps into the provider.
    m_notifier = std::make_unique<MapProviderNotifier>();
}

void TestNavMapEdit::cleanupTestCase()
{
    m_painter.reset();
    m_provider.reset();
    m_board.reset();
    m_notifier.reset();
    m_model.reset();
    m_master.reset();
}

// Each row starts in a connection of its own to a master of its own, with that connection's
// localisation and navigation maps shown, no editor open and nothing on the board.
void TestNavMapEdit::init()
{
    m_provider = std::make_unique<MapProvider>();
    m_painter = std::make_unique<NavMapPainter>();
    // What the end of the last row's connection told goes to no board.
    QVERIFY(useMaster());
    m_board = std::make_unique<NoticeBoard>();
    give(MasterDocument::LocalisationMap, MapCodec::encode(m_localisation));
    give(MasterDocument::NavigationMap, MapCodec::encode(m_navigation));
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), m_navigation);
    QCOMPARE(m_board->text(), QString());
}

void TestNavMapEdit::cleanup()
{
    SiteArrival::setFirstSiteBound(SiteArrival::DefaultFirstSiteBoundMs);
    m_painter.reset();
    m_provider.reset();
    m_board.reset();
}

bool TestNavMapEdit::useMaster(const QStringList &refused)
{
    auto master = std::make_unique<BusServer>(refused);
    if (!master->listen(true))
        return false;
    master->record(CommandTopic);
    master->record(PlannerTopic);
    m_model->com->setServerAddress(master->address());
    // The console leaves the last master before that one goes.
    const bool connected = reconnect();
    m_master = std::move(master);
    return connected;
}

QImage TestNavMapEdit::openAndPaint()
{
    m_painter->startEditing();
    m_painter->drawPoint(25, 15, true);
    return m_painter->image();
}

bool TestNavMapEdit::reconnect()
{
    return reconnectConsole(m_model->com, kWait);
}

bool TestNavMapEdit::freshConsole()
{
    m_painter.reset();
    m_notifier.reset();
    delete m_model->fleet;
    m_model->fleet = new MyAmbrix4;
    m_notifier = std::make_unique<MapProviderNotifier>();
    m_provider = std::make_unique<MapProvider>();
    m_painter = std::make_unique<NavMapPainter>();
    // The fleet controller counts the connection's time from its coming up.
    return reconnect();
}

void TestNavMapEdit::give(Kind kind, const QByteArray &bytes, bool wait)
{
    const zel::veldo::api2::Ambrix4MapInfo info;
    if (kind == MasterDocument::LocalisationMap)
        m_model->fleet->mapEvent(bytes.constData(), uint(bytes.size()), info);
    else
        m_model->fleet->mapPlannerEvent(bytes.constData(), uint(bytes.size()), info);
    if (wait)
        QVERIFY(QTest::qWaitFor([this, kind] { return m_model->fleet->siteArriving({kind}).isEmpty(); }, kWait));
}

QList<QByteArray> TestNavMapEdit::mapsSent()
{
    const auto marked = [this] {
        const QList<QByteArray> commands = m_master->received(CommandTopic);
        return std::any_of(commands.cbegin(), commands.cend(),
                           [](const QByteArray &record) { return carries(record, QStringLiteral("ClearError 99")); });
    };
    if (!FleetCommand::send(QStringLiteral("ClearError 99")) || !QTest::qWaitFor(marked, kWait))
        qWarning("the marker command did not arrive");
    return m_master->received(PlannerTopic);
}

QByteArray TestNavMapEdit::mapSent()
{
    if (!QTest::qWaitFor([this] { return !m_master->received(PlannerTopic).isEmpty(); }, kWait))
        return QByteArray();
    return m_master->received(PlannerTopic).constFirst();
}

void TestNavMapEdit::anotherMapWhileOpen_data()
{
    QTest::addColumn<QByteArray>("comes");
    QTest::addColumn<bool>("ends");
    QTest::newRow("another console's map") << MapCodec::encode(siteMap(30)) << true;
    QTest::newRow("the same map in other bytes") << otherBytes(siteMap(10)) << false;
    QTest::newRow("the same bytes again") << MapCodec::encode(siteMap(10)) << false;
}

// Another console's Accept while this console's editor is open: the master's navigation map is
// no longer what the edit stands on, and sent, the edit would replace it unseen. The edit ends,
// unsent and told, before the map is shown. The same map again, in any bytes, keeps the edit.
void TestNavMapEdit::anotherMapWhileOpen()
{
    QFETCH(QByteArray, comes);
    QFETCH(bool, ends);
    QSignalSpy ended(m_painter.get(), &NavMapPainter::ended);
    const QImage edited = openAndPaint();
    give(MasterDocument::NavigationMap, comes);

    QCOMPARE(m_painter->isOpen(), !ends);
    QCOMPARE(ended.count(), ends ? 1 : 0);
    const NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    if (ends) {
        QCOMPARE(ended.first().at(0).toString(), Changed);
        QCOMPARE(m_board->text(), boxOf({Changed}));
        QVERIFY(!outcome.sent);
        QVERIFY(!outcome.leavesMode());
        QVERIFY(mapsSent().isEmpty());
        // The map shown is the one that came.
        QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), siteMap(30));
        return;
    }
    QVERIFY(outcome.sent);
    QVERIFY(outcome.leavesMode());
    QVERIFY(!m_painter->isOpen());
    QVERIFY(mapSent().contains(MapCodec::encode(edited)));
    QCOMPARE(m_board->text(), QString());
}

void TestNavMapEdit::reopenedBeforeItsAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("beforeReopening"); // the answer comes before the editor opens again
    QTest::addColumn<bool>("ends");
    QTest::newRow("the answer in the bytes sent") << "sent" << false << false;
    QTest::newRow("the answer in other PNG bytes") << "other bytes" << false << false;
    QTest::newRow("the master's map from before the Accept") << "before" << false << true;
    QTest::newRow("the answer come before the editor opened again") << "sent" << true << false;
}

// The map view shows the master's map from before an Accept until the master answers it. An
// editor opened meanwhile starts from what was sent and stands on it: the answer, in whatever
// bytes, keeps it; the master's earlier map coming instead (it did not take the Accept, or
// another console put it back) ends it, and is shown.
void TestNavMapEdit::reopenedBeforeItsAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, beforeReopening);
    QFETCH(bool, ends);
    const QImage sent = openAndPaint();
    QVERIFY(m_painter->acceptEdit().sent);
    QVERIFY(mapSent().contains(MapCodec::encode(sent)));
    const QByteArray comes = answer == QLatin1String("sent")          ? MapCodec::encode(sent)
                             : answer == QLatin1String("other bytes") ? otherBytes(sent)
                                                                      : MapCodec::encode(m_navigation);
    QVERIFY(answer != QLatin1String("other bytes") || comes != MapCodec::encode(sent));
    if (beforeReopening)
        give(MasterDocument::NavigationMap, comes);

    QSignalSpy ended(m_painter.get(), &NavMapPainter::ended);
    m_painter->startEditing();
    QCOMPARE(m_painter->image(), sent);
    m_painter->drawPoint(35, 15, true);
    const QImage edited = m_painter->image();
    if (!beforeReopening)
        give(MasterDocument::NavigationMap, comes);
    QCOMPARE(m_painter->isOpen(), !ends);
    if (ends) {
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toString(), Changed);
        QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), m_navigation);
        QCOMPARE(mapsSent().size(), 1);
        return;
    }
    QCOMPARE(ended.count(), 0);
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), sent);
    QVERIFY(m_painter->acceptEdit().sent);
    QTRY_COMPARE_WITH_TIMEOUT(m_master->received(PlannerTopic).size(), 2, kWait);
    QVERIFY(m_master->received(PlannerTopic).at(1).contains(MapCodec::encode(edited)));
}

void TestNavMapEdit::acceptWhileAMapArrives_data()
{
    QTest::addColumn<bool>("reconnected"); // the map is the connection's first
    QTest::addColumn<bool>("decodedFirst");
    QTest::addColumn<QImage>("comes");
    const QImage same = siteMap(10), other = siteMap(30);
    QTest::newRow("steady state, another map") << false << false << other;
    QTest::newRow("steady state, the same map in other bytes") << false << false << same;
    QTest::newRow("the connection's first, the map the editor opened on") << true << false << same;
    QTest::newRow("the connection's first, another map") << true << false << other;
    QTest::newRow("the map decoded before the Accept") << false << true << same;
}

// A navigation map handed over before Accept, still being decoded when it is pressed, at any
// time of the connection: sent now, the edit would go over a map the console has not shown.
// Nothing is sent, the edit stays open and says why; the map, once decoded, decides as any map
// during an edit does.
void TestNavMapEdit::acceptWhileAMapArrives()
{
    QFETCH(bool, reconnected);
    QFETCH(bool, decodedFirst);
    QFETCH(QImage, comes);
    // Large enough to be decoded for a while; the Accept follows in the same turn anyway.
    if (reconnected) {
        QVERIFY(reconnect());
        SiteArrival::setFirstSiteBound(kWait * 4);
    }
    QSignalSpy ended(m_painter.get(), &NavMapPainter::ended);
    const QImage edited = openAndPaint();
    give(MasterDocument::NavigationMap, otherBytes(comes), decodedFirst);
    NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    if (!decodedFirst) {
        QVERIFY(!outcome.sent);
        QVERIFY(outcome.open);
        QVERIFY(outcome.held);
        QVERIFY2(matches(ArrivingPattern.arg(QStringLiteral("navigation map")), outcome.notices),
                 qPrintable(outcome.notices.join('\n')));
        QVERIFY(m_painter->isOpen());
        QVERIFY(mapsSent().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_model->fleet->siteArriving({MasterDocument::NavigationMap}).isEmpty(), kWait);
        if (comes != m_navigation) {
            QCOMPARE(ended.count(), 1);
            QCOMPARE(ended.first().at(0).toString(), reconnected ? Arrived : Changed);
            QVERIFY(!m_painter->isOpen());
            QCOMPARE(m_board->text(), boxOf({reconnected ? Arrived : Changed}));
            QVERIFY(mapsSent().isEmpty());
            return;
        }
        QVERIFY(m_painter->isOpen());
        outcome = m_painter->acceptEdit();
    }
    QVERIFY(outcome.sent);
    QCOMPARE(ended.count(), 0);
    QVERIFY(mapSent().contains(MapCodec::encode(edited)));
    // What the held Accept said of the open edit went with it.
    QCOMPARE(m_board->text(), QString());
}

void TestNavMapEdit::acceptBeforeTheMapCame_data()
{
    QTest::addColumn<QString>("comes"); // after the held Accept; none: the bound passes
    QTest::newRow("the map the editor opened on comes") << "same";
    QTest::newRow("another map comes") << "other";
    QTest::newRow("none comes: the Accept goes once the bound has passed") << QString();
}

// A master that sends a new connection its navigation map late: the map shown is what the last
// connection left, and an Accept now would replace the master's own with an edit of it. It
// sends nothing, in words that stay true whatever comes; the map that comes then decides; a
// master that sends none does not hold the Accept past the bound.
void TestNavMapEdit::acceptBeforeTheMapCame()
{
    QFETCH(QString, comes);
    SiteArrival::setFirstSiteBound(kWait * 4);
    QVERIFY(reconnect());
    QSignalSpy ended(m_painter.get(), &NavMapPainter::ended);
    m_painter->startEditing();
    QCOMPARE(m_painter->image(), m_navigation);
    m_painter->drawPoint(25, 15, true);
    const QImage edited = m_painter->image();
    NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(outcome.held);
    QVERIFY2(matches(AwaitedPattern, outcome.notices), qPrintable(outcome.notices.join('\n')));
    QVERIFY(m_painter->isOpen());
    QVERIFY(mapsSent().isEmpty());

    if (comes.isEmpty()) {
        SiteArrival::setFirstSiteBound(0);
    } else {
        give(MasterDocument::NavigationMap, MapCodec::encode(comes == QLatin1String("same") ? m_navigation : siteMap(30)));
        if (comes == QLatin1String("other")) {
            QCOMPARE(ended.count(), 1);
            QCOMPARE(ended.first().at(0).toString(), Arrived);
            QVERIFY(!m_painter->acceptEdit().sent);
            QVERIFY(mapsSent().isEmpty());
            return;
        }
    }
    QCOMPARE(ended.count(), 0);
    outcome = m_painter->acceptEdit();
    QVERIFY(outcome.sent);
    QVERIFY(mapSent().contains(MapCodec::encode(edited)));
}

void TestNavMapEdit::eachEditorHeldForItsOwnKinds_data()
{
    QTest::addColumn<bool>("siteEditor"); // whose Accept: the path-network editor's, or the navigation map's
    QTest::addColumn<QString>("arriving"); // what is still to be applied when Accept is pressed
    QTest::addColumn<bool>("held");
    QTest::newRow("the site's Accept, a navigation map arriving") << true << "navigation map" << false;
    QTest::newRow("the site's Accept, a localisation map arriving") << true << "localisation map" << false;
    QTest::newRow("the site's Accept, goal poses arriving") << true << "goal poses" << true;
    QTest::newRow("the navigation map's Accept, goal poses arriving") << false << "goal poses" << false;
    QTest::newRow("the navigation map's Accept, a localisation map arriving") << false << "localisation map" << false;
    QTest::newRow("the navigation map's Accept, a navigation map arriving") << false << "navigation map" << true;
}

// What may still change under one editor's edit holds that editor's Accept only: the navigation
// map never holds the site's, nor the site the map's (not even its kinds not come yet in this
// connection), nor the localisation map an edit that did not start from it.
void TestNavMapEdit::eachEditorHeldForItsOwnKinds()
{
    QFETCH(bool, siteEditor);
    QFETCH(QString, arriving);
    QFETCH(bool, held);
    // The master serves no station types: the stations need none here.
    MasterRestClient catalogue;
    connect(&catalogue, &MasterRestClient::stationTypesReceived, m_model->stations,
            &StationsContainer::stationTypesReceived);
    catalogue.takeCatalogue(R"({"station-types":[{"type-name":"Lathe"}]})");
    const QByteArray poses = R"({"DATA": [{"id": 1, "x": 1, "y": 1, "phi": 0, "type": "pose"}]})";
    const QByteArray morePoses = R"({"DATA": [{"id": 1, "x": 1, "y": 1, "phi": 0, "type": "pose"},
                                              {"id": 2, "x": 3, "y": 1, "phi": 0, "type": "pose"}]})";
    const QByteArray stations = R"({"DATA": []})";
    const QByteArray network = "<root><paths/><areas/></root>";
    if (siteEditor) {
        // The site of this connection, come in full.
        m_model->fleet->smartlocationsEvent(poses.constData(), uint(poses.size()));
        m_model->fleet->smartstationsEvent(stations.constData(), uint(stations.size()));
        m_model->fleet->pathnetworkEvent(network.constData(), uint(network.size()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    } else {
        // The site's kinds not come in this connection would hold the site's Accept.
        SiteArrival::setFirstSiteBound(kWait * 4);
    }
    SiteEdit site;
    if (siteEditor) {
        site.begin();
        m_model->goalPoses->addNewGoalPose(8, 6);
    } else {
        m_painter->startEditing();
        m_painter->drawPoint(25, 15, true);
    }
    if (arriving == QLatin1String("goal poses"))
        m_model->fleet->smartlocationsEvent(morePoses.constData(), uint(morePoses.size()));
    else if (arriving == QLatin1String("navigation map"))
        give(MasterDocument::NavigationMap, otherBytes(m_navigation), false);
    else
        give(MasterDocument::LocalisationMap, otherBytes(siteMap(30)), false);

    const SiteAccept::Outcome outcome = siteEditor ? SiteAccept::Outcome(site.acceptEdit())
                                                   : SiteAccept::Outcome(m_painter->acceptEdit());
    QCOMPARE(outcome.held, held);
    QCOMPARE(outcome.sent, !held);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments()
                                 && m_model->fleet->siteArriving({MasterDocument::NavigationMap,
                                                                  MasterDocument::LocalisationMap})
                                        .isEmpty(),
                             kWait);
    site.cancel();
}

void TestNavMapEdit::resetFromThisConnection_data()
{
    QTest::addColumn<QString>("localisation"); // what the console holds of the localisation map
    QTest::addColumn<bool>("reset");
    QTest::newRow("this connection's") << "this connection's" << true;
    QTest::newRow("an earlier connection's only") << "an earlier connection's" << false;
    QTest::newRow("none: the built-in default map") << "none" << false;
}

// A reset starts from the master's localisation map, only one that this connection brought:
// the provider holds an earlier connection's after a reconnect, and its built-in default map
// before the first, neither of them the master's. Without one the reset starts nothing and
// says so, and nothing of the default map is ever sent as the master's navigation map.
void TestNavMapEdit::resetFromThisConnection()
{
    QFETCH(QString, localisation);
    QFETCH(bool, reset);
    if (localisation == QLatin1String("none")) {
        QVERIFY(freshConsole());
        QCOMPARE(m_provider->requestImage(QStringLiteral("localisationMap"), nullptr, QSize()).size(), QSize(1000, 1000));
    } else if (localisation != QLatin1String("this connection's")) {
        QVERIFY(reconnect());
    }
    SiteArrival::setFirstSiteBound(0);
    m_painter->startEditing();
    const QImage opened = m_painter->image();
    m_painter->resetNavMap();
    const QImage expected = reset ? m_localisation : opened;
    QCOMPARE(m_painter->image(), expected);
    QCOMPARE(m_board->text(), reset ? QString() : boxOf({NotReset}));
    const NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    if (expected.isNull()) {
        // Nothing to send at all: told, and the editor stays for a reset once a map has come.
        QVERIFY(!outcome.sent);
        QVERIFY(outcome.open);
        QVERIFY(mapsSent().isEmpty());
        return;
    }
    QVERIFY(outcome.sent);
    QVERIFY(mapSent().contains(MapCodec::encode(expected)));
    // The reset's notice spoke of the edit, which is gone.
    QCOMPARE(m_board->text(), QString());
}

void TestNavMapEdit::undecodableMapTold_data()
{
    QTest::addColumn<bool>("broken"); // a map that does not decode comes
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<bool>("readableAfter");
    QTest::newRow("before the editor opened") << true << false << false;
    QTest::newRow("while the editor is open") << true << true << false;
    QTest::newRow("a readable map after it") << true << true << true;
    QTest::newRow("readable maps only") << false << true << true;
}

// A navigation map that does not decode leaves the map shown no longer the master's: it is told
// (with an open edit's addition), and the Accept sends nothing and ends the edit, as for the
// site's documents that cannot be read. The master's next readable map ends what was told.
void TestNavMapEdit::undecodableMapTold()
{
    QFETCH(bool, broken);
    QFETCH(bool, whileOpen);
    QFETCH(bool, readableAfter);
    if (whileOpen)
        m_painter->startEditing();
    if (broken)
        give(MasterDocument::NavigationMap, MapCodec::encode(m_navigation).left(60));
    if (!whileOpen)
        m_painter->startEditing();
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), m_navigation);
    const QString unread = m_model->fleet->navigationMapDocument().arrivalNotice();
    QVERIFY2(unread.startsWith(QStringLiteral("The fleet master's navigation map could not be read: PNG image")) == broken,
             qPrintable(unread));
    QStringList told;
    if (broken)
        told << unread;
    if (broken && whileOpen)
        told << QStringLiteral("Accept will send nothing of this edit.");
    QCOMPARE(m_board->text(), boxOf(told));
    m_painter->drawPoint(25, 15, true);
    if (readableAfter) {
        give(MasterDocument::NavigationMap, otherBytes(m_navigation));
        QCOMPARE(m_board->text(), QString());
        QVERIFY(m_painter->acceptEdit().sent);
        QVERIFY(!mapSent().isEmpty());
        return;
    }
    const NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(!outcome.open);
    QCOMPARE(outcome.reason, NavMapPainter::NotSent);
    QVERIFY(outcome.leavesMode());
    const QString unsent = QStringLiteral("Nothing was sent: the fleet master's last navigation map could not be read.");
    QCOMPARE(outcome.notices, QStringList{unsent});
    QCOMPARE(m_board->text(), boxOf({unread, unsent}));
    QVERIFY(mapsSent().isEmpty());
}

void TestNavMapEdit::mapOfAnEndedConnection_data()
{
    QTest::addColumn<bool>("decodedBeforeTheEnd");
    QTest::newRow("a map being decoded when the connection ends") << false;
    QTest::newRow("a map decoded before the connection ended") << true;
}

// The connection ends while a map it brought is still being decoded: nothing of an ended
// connection is taken after its end, so that it never passes for the next connection's. The
// next connection's Accept waits for that connection's own map.
void TestNavMapEdit::mapOfAnEndedConnection()
{
    QFETCH(bool, decodedBeforeTheEnd);
    const QImage other = siteMap(30);
    give(MasterDocument::NavigationMap, MapCodec::encode(other), decodedBeforeTheEnd);
    // The end and the next connection as the fleet-master connection reports them, in this
    // turn: the map is still being decoded.
    emit m_model->com->connectionStatusChanged(MyCom::NotConnected);
    emit m_model->com->connectionStatusChanged(MyCom::Connected);
    QVERIFY(m_model->fleet->siteArriving({MasterDocument::NavigationMap}).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    const QImage shown = decodedBeforeTheEnd ? other : m_navigation;
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()), shown);
    SiteArrival::setFirstSiteBound(kWait * 4);
    m_painter->startEditing();
    QCOMPARE(m_painter->image(), shown);
    const NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    QVERIFY(outcome.held);
    QVERIFY2(matches(AwaitedPattern, outcome.notices), qPrintable(outcome.notices.join('\n')));
}

void TestNavMapEdit::answerLostWithTheConnection_data()
{
    QTest::addColumn<QString>("comes");   // the master's map after the Accept: none, "answer" or "other"
    QTest::addColumn<bool>("withTheEnd"); // handed over in the poll that delivers the connection's end
    QTest::addColumn<bool>("told");
    QTest::newRow("no answer come") << QString() << false << true;
    QTest::newRow("the answer come") << "answer" << false << false;
    QTest::newRow("the answer handed over with the end") << "answer" << true << false;
    QTest::newRow("another map handed over with the end") << "other" << true << true;
}

// The connection ends while the master's answer to the navigation map's Accept is awaited: the
// console cannot know whether the master took it, and tells the operator so; once the answer
// came, the end says nothing of it, also when it came in the hand-over that delivers the end
// and was still being decoded then.
void TestNavMapEdit::answerLostWithTheConnection()
{
    QFETCH(QString, comes);
    QFETCH(bool, withTheEnd);
    QFETCH(bool, told);
    const QImage sent = openAndPaint();
    QVERIFY(m_painter->acceptEdit().sent);
    if (!comes.isEmpty())
        give(MasterDocument::NavigationMap, MapCodec::encode(comes == QLatin1String("answer") ? sent : siteMap(30)),
             !withTheEnd);
    QCOMPARE(m_board->text(), QString());
    if (withTheEnd) {
        // The end as the fleet-master connection reports it, in this turn: the map is still
        // being decoded.
        QVERIFY(!m_model->fleet->siteArriving({MasterDocument::NavigationMap}).isEmpty());
        emit m_model->com->connectionStatusChanged(MyCom::NotConnected);
    } else {
        MyCom *com = m_model->com;
        com->closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::NotConnected), kWait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->readingEndedAnswers() && !m_model->fleet->applyingSiteDocuments(), kWait);
    const QString lost = QStringLiteral("The connection to the fleet master was lost before it answered the last "
                                        "Accept of the navigation map: it may not have taken it. What is shown once "
                                        "the console is connected again is what the fleet master holds.");
    QCOMPARE(m_board->text(), told ? boxOf({lost}) : QString());
    // Nothing of the ended connection is shown.
    QCOMPARE(m_provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()),
             comes.isEmpty() || withTheEnd ? m_navigation : sent);
}

void TestNavMapEdit::mapNotTakenSendsNothing_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("a master that does not take the edited map") << false;
    QTest::newRow("a master that takes it") << true;
}

// A master whose configuration keeps the edited navigation map from this console: the Accept
// asks first, sends nothing, says why and keeps the edit open, as the site's does.
void TestNavMapEdit::mapNotTakenSendsNothing()
{
    QFETCH(bool, taken);
    QVERIFY(useMaster(taken ? QStringList() : QStringList{PlannerTopic}));
    SiteArrival::setFirstSiteBound(0);
    const QImage edited = openAndPaint();
    QSignalSpy failed(FleetSendGate::instance(), &FleetSendGate::sendFailed);
    const NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    QCOMPARE(outcome.sent, taken);
    QCOMPARE(outcome.open, !taken);
    QCOMPARE(m_painter->isOpen(), !taken);
    if (taken) {
        QVERIFY(mapSent().contains(MapCodec::encode(edited)));
        return;
    }
    const QString notice = QStringLiteral("The fleet master does not take the edited navigation map from this console: "
                                          "nothing was sent.");
    QCOMPARE(outcome.notices, QStringList{notice});
    QCOMPARE(m_board->text(), boxOf({notice}));
    QVERIFY(mapsSent().isEmpty());
    QCOMPARE(failed.count(), 0);
    // What the Accept said of the open edit goes with it.
    m_painter->rejectChanges();
    QCOMPARE(m_board->text(), QString());
}

void TestNavMapEdit::editorOpenedBeforeTheMap_data()
{
    QTest::addColumn<bool>("mapShown"); // an earlier connection's map is shown when the editor opens
    QTest::addColumn<QString>("comes");  // none: the bound passes with nothing come
    QTest::addColumn<QString>("ended");
    QTest::newRow("no map shown, the master's comes") << false << "same" << Arrived;
    QTest::newRow("no map shown, none comes") << false << QString() << QString();
    QTest::newRow("an earlier connection's map shown, another comes") << true << "other" << Arrived;
    QTest::newRow("an earlier connection's map shown, the same comes") << true << "same" << QString();
}

// An editor opened before this connection's navigation map came stands on what was shown, or on
// nothing: the map that comes ends it, with its notice, unless it is the one shown; painting on
// nothing is not lost without a word. With no map at all, Accept sends nothing and says why.
void TestNavMapEdit::editorOpenedBeforeTheMap()
{
    QFETCH(bool, mapShown);
    QFETCH(QString, comes);
    QFETCH(QString, ended);
    QVERIFY(mapShown ? reconnect() : freshConsole());
    SiteArrival::setFirstSiteBound(kWait * 4);
    QSignalSpy endedSpy(m_painter.get(), &NavMapPainter::ended);
    m_painter->startEditing();
    QCOMPARE(m_painter->image().isNull(), !mapShown);
    m_painter->drawPoint(25, 15, true);
    const QImage edited = m_painter->image();
    if (comes.isEmpty())
        SiteArrival::setFirstSiteBound(0);
    else
        give(MasterDocument::NavigationMap, MapCodec::encode(comes == QLatin1String("same") ? m_navigation : siteMap(30)));
    if (!ended.isEmpty()) {
        QCOMPARE(endedSpy.count(), 1);
        QCOMPARE(endedSpy.first().at(0).toString(), ended);
        QCOMPARE(m_board->text(), boxOf({ended}));
        QVERIFY(!m_painter->isOpen());
        QVERIFY(mapsSent().isEmpty());
        return;
    }
    QCOMPARE(endedSpy.count(), 0);
    const NavMapPainter::Outcome outcome = m_painter->acceptEdit();
    if (!mapShown) {
        QVERIFY(!outcome.sent);
        QVERIFY(outcome.open);
        QCOMPARE(outcome.notices, QStringList{QStringLiteral("Nothing was sent: the fleet master has sent no navigation "
                                                             "map to edit. \"Reset the navigation map\" starts one from "
                                                             "its localisation map.")});
        QVERIFY(mapsSent().isEmpty());
        return;
    }
    QVERIFY(outcome.sent);
    QVERIFY(mapSent().contains(MapCodec::encode(edited)));
}

QTEST_GUILESS_MAIN(TestNavMapEdit)
#include "tst_navmapedit.moc"
