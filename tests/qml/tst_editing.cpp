// The editors of the scene end to end: goal poses, stations, paths and navigation areas drawn
// and changed with the pointer on the map and the editing toolbars, accepted, and arriving at
// the simulated fleet master; the navigation map painted and sent as an image, its editor held
// open by an Accept that sends nothing for now and closed by another map of the master's.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"

#include "simfleet/fleetmaster.h"
#include "simfleet/scenario.h"
#include "srcs/base/pose.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/items/goalposesitem.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/mapcodec.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnetworkdocument.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QPointer>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QtTest>

#include <limits>

using namespace scenetesting;

namespace {

// Sub-modes of the path-network editor and the modes the tests enter.
enum { Normal = 0, GoalPoseSelection = 1, EditNavMap = 4, EditPathNetwork = 5 };

// The paths and areas of a path-network document: per path, and per area, its points in order.
struct NetworkDocument
{
    QList<QVector<QPointF>> paths;
    QList<QVector<QPointF>> areas;
};

NetworkDocument readNetwork(const QByteArray &xml)
{
    NetworkDocument document;
    QXmlStreamReader reader(xml);
    QString element;
    QPointF point;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            element = reader.name().toString();
            if (element == QLatin1String("path"))
                document.paths << QVector<QPointF>();
            else if (element == QLatin1String("area"))
                document.areas << QVector<QPointF>();
            else if (element == QLatin1String("point") && !document.areas.isEmpty())
                document.areas.last() << QPointF(reader.attributes().value(QLatin1String("x")).toDouble(),
                                                 reader.attributes().value(QLatin1String("y")).toDouble());
        } else if (reader.isCharacters() && !reader.isWhitespace() && !document.paths.isEmpty()) {
            if (element == QLatin1String("x"))
                point.setX(reader.text().toDouble());
            else if (element == QLatin1String("y"))
                document.paths.last() << QPointF(point.x(), reader.text().toDouble());
        } else if (reader.isEndElement()) {
            element.clear();
        }
    }
    return document;
}

// Points clicked on the map land on whole pixels of the view, 4 cm apart at its scale.
bool samePoints(const QVector<QPointF> &a, const QVector<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (QLineF(a[i], b[i]).length() > 0.05)
            return false;
    }
    return true;
}

// The path that pathDrawnWithThreeClicks draws; the functions after it select its nodes.
const QVector<QPointF> DrawnPath{{7, 8.5}, {10, 8.5}, {10, 6.5}};

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layersBuiltTwice();
    void pathDrawnWithThreeClicks();
    void areaNeedsThreeCorners_data();
    void areaNeedsThreeCorners();
    void subModeChanges();
    void poseTypeAndDockingPose();
    void gotoSelectedGoalPose();
    void navigationMapPainted_data();
    void navigationMapPainted();
    void pathEditorScreenshot();
    void pathToolbarFollowsTheNode();
    void nodeDrag_data();
    void nodeDrag();
    void corridorHandleDrag();
    void farNodesDrawn();
    void manyDiscsStayApart();
    void cornerDrag();
    void stationPicture_data();
    void stationPicture();
    void replacedAreasLeaveNoPolygonBehind();
    void stationTypeCancelled();
    void unsendableStationRefused_data();
    void unsendableStationRefused();
    void removedStationExplodes();
    void masterChangesTheSite();
    void masterChangesTheNavigationMap();

private:
    QQuickItem *child(QQuickItem *parent, const QString &objectName) const;
    QQuickItem *content() const;
    QList<QQuickItem *> items(const QString &objectName) const;
    // The items of a part of a layer: "pathNodeVis", "pathLineVis", "navAreaNodeVis", ...
    int layerCount(const QString &part) const;
    // The corners of the site's areas and of the one being drawn: the area layer shows a disc
    // for each once it has caught up with the model.
    int areaCorners() const;
    // The areas held are those of the fleet master's last path-network document.
    bool masterAreasHeld() const;
    // The goal poses the next frame draws (one item draws them all), and whether one is drawn.
    int goalPosesDrawn() const;
    bool goalPoseDrawn(int id) const;
    // The goal pose of the main window's selected goal pose.
    QObject *selectedGoalPose() const;
    // The station of this id as the stations' drawing item drew it last.
    StationsItem::Shown drawnStation(int id) const;
    QPoint scenePoint(const QPointF &metres) const;
    void click(QQuickItem *item);
    void clickMap(const QPointF &metres);
    void enterMode(int mode);
    void accept();
    // Closes the notice box with its accept mark.
    void closeBox(QQuickItem *box);
    // The window as shown, saved under the name.
    void shoot(const QString &name);
    QByteArray acceptedCommand(const QString &command);
    // Draws the path as pathDrawnWithThreeClicks does unless the site has it, so that a
    // function that edits it passes alone.
    bool pathDrawn();

    SceneFixture m_scene;
};

void TestEditing::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    m_scene.fleet()->holdMotion(true);

    QVERIFY(m_scene.centreDemoSite());

    // The fleet's documents and their items: three goal poses, two stations, two paths of
    // three nodes each, one area of four corners.
    QTRY_COMPARE_WITH_TIMEOUT(goalPosesDrawn(), 3, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(stationsPainter(m_scene.window())->stationCount(), 2, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("pathLineVis")), 4, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("navAreaNodeVis")), 4, Wait);
}

void TestEditing::init()
{
    enterMode(Normal);
    // The master answers an earlier function's Accept with its documents, which an Accept
    // pressed while they are read would be held for.
    QVERIFY(QTest::qWaitFor([this] { return m_scene.siteSettled(); }, Wait));
}

void TestEditing::cleanup()
{
    // Edits a test left behind are discarded.
    QQuickItem *cancel = m_scene.item(QStringLiteral("cancelButton"));
    if (cancel->isVisible())
        click(cancel);
    QObject *window = m_scene.window();
    window->setProperty("userInteractionMode", Normal);
    window->setProperty("currentPathNode", QVariant::fromValue<QObject *>(nullptr));
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

int TestEditing::areaCorners() const
{
    const NavAreaContainer *container = NavAreaContainer::instance();
    int corners = container->newArea() ? container->newArea()->count() : 0;
    for (const NavArea *area : container->areaList())
        corners += area->count();
    return corners;
}

bool TestEditing::masterAreasHeld() const
{
    PathNetworkDocument::Content master;
    QString error;
    if (!PathNetworkDocument::read(m_scene.fleet()->document(QStringLiteral("pathnetwork")).json, &master, &error))
        return false;
    QVector<QVector<QPointF>> held;
    for (const NavArea *area : NavAreaContainer::instance()->areaList()) {
        QVector<QPointF> corners;
        for (const NavAreaPoint *point : area->pointList())
            corners << point->position();
        held << corners;
    }
    QVector<QVector<QPointF>> sent;
    for (const PathNetworkDocument::AreaRecord &area : master.areas) {
        if (area.points.size() >= 3)
            sent << area.points;
    }
    return held == sent;
}

QQuickItem *TestEditing::child(QQuickItem *parent, const QString &objectName) const
{
    return parent ? parent->findChild<QQuickItem *>(objectName) : nullptr;
}

QQuickItem *TestEditing::content() const
{
    return m_scene.item(QStringLiteral("content"));
}

QList<QQuickItem *> TestEditing::items(const QString &objectName) const
{
    return content() ? content()->findChildren<QQuickItem *>(objectName) : QList<QQuickItem *>();
}

int TestEditing::layerCount(const QString &part) const
{
    return scenetesting::layerCount(content(), part);
}

int TestEditing::goalPosesDrawn() const
{
    const QQuickItem *painter = m_scene.item(QStringLiteral("goalPosesPainter"));
    return painter && !painter->property("pending").toBool() ? painter->property("poseCount").toInt() : -1;
}

bool TestEditing::goalPoseDrawn(int id) const
{
    const auto *painter = qobject_cast<GoalPosesItem *>(m_scene.item(QStringLiteral("goalPosesPainter")));
    if (!painter || painter->pending())
        return false;
    const QVector<GoalPosesItem::Shown> &shown = painter->shown();
    return std::any_of(shown.cbegin(), shown.cend(), [id](const GoalPosesItem::Shown &pose) { return pose.id == id; });
}

QObject *TestEditing::selectedGoalPose() const
{
    const QObject *item = m_scene.window()->property("currentGoalPoseItem").value<QObject *>();
    return item ? item->property("goalPose").value<QObject *>() : nullptr;
}

StationsItem::Shown TestEditing::drawnStation(int id) const
{
    StationsItem::Shown shown;
    shown.id = -1;
    scenetesting::drawnStation(m_scene.window(), id, &shown);
    return shown;
}

QPoint TestEditing::scenePoint(const QPointF &metres) const
{
    return content()->mapToScene(QPointF(metres.x() * 100, -metres.y() * 100)).toPoint();
}

void TestEditing::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible());
    scenetesting::click(m_scene.window(), item);
}

void TestEditing::clickMap(const QPointF &metres)
{
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(metres));
}

void TestEditing::enterMode(int mode)
{
    m_scene.window()->setProperty("userInteractionMode", mode);
    // The path network draws its nodes, where they take the pointer, with the next frame.
    QQuickItem *network = child(content(), QStringLiteral("pathNetworkVis"));
    QTRY_VERIFY(network && !network->property("pending").toBool());
}

void TestEditing::accept()
{
    click(m_scene.item(QStringLiteral("acceptButton")));
    QTRY_COMPARE(m_scene.window()->property("userInteractionMode").toInt(), int(Normal));
}

void TestEditing::closeBox(QQuickItem *box)
{
    click(child(box, QStringLiteral("acceptImage")));
    QTRY_VERIFY(messageBoxes(m_scene).isEmpty());
}

void TestEditing::shoot(const QString &name)
{
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, name);
}

// The text of the last fleet command that begins with the word, once it has arrived.
QByteArray TestEditing::acceptedCommand(const QString &command)
{
    QByteArray found;
    const bool arrived = QTest::qWaitFor(
        [&] {
            for (const QString &text : fleetCommands(m_scene)) {
                if (text.startsWith(command + QLatin1Char(' ')))
                    found = text.toUtf8();
            }
            return !found.isEmpty();
        },
        Wait);
    return arrived ? found : QByteArray();
}

bool TestEditing::pathDrawn()
{
    if (PathNetwork::instance()->nodesAt(DrawnPath[1]).isEmpty())
        pathDrawnWithThreeClicks();
    if (QTest::currentTestFailed())
        return false;
    // The master sends the accepted network back, its numbers of six digits; where they differ
    // from the clicked ones the network is made again with new nodes. Wait until the path is
    // the master's, so that the node a function selects next stays.
    return QTest::qWaitFor(
        [this] {
            const QList<PathNode *> nodes = PathNetwork::instance()->nodesAt(DrawnPath[1]);
            const NetworkDocument published =
                readNetwork(m_scene.fleet()->document(QStringLiteral("pathnetwork")).json);
            return !nodes.isEmpty()
                   && std::any_of(published.paths.cbegin(), published.paths.cend(),
                                  [&](const QVector<QPointF> &path) { return nodes.first()->path()->isEqual(path); });
        },
        Wait);
}

void TestEditing::layersBuiltTwice()
{
    QQuickItem *network = child(content(), QStringLiteral("pathNetworkVis"));
    QQuickItem *areas = child(content(), QStringLiteral("navAreaVis"));
    QVERIFY(network && areas);
    // The node discs are drawn in the editor; building the layers again draws nothing twice.
    enterMode(EditPathNetwork);
    QTRY_VERIFY(!network->property("pending").toBool() && layerCount(QStringLiteral("pathNodeVis")) == 6);
    for (int i = 0; i < 2; ++i)
        QVERIFY(QMetaObject::invokeMethod(network, "createNetwork"));
    QTRY_VERIFY(!network->property("pending").toBool() && !areas->property("pending").toBool());
    QCOMPARE(layerCount(QStringLiteral("pathNodeVis")), 6);
    QCOMPARE(layerCount(QStringLiteral("pathLineVis")), 4);
    QCOMPARE(layerCount(QStringLiteral("navAreaBackgroundVis")), 1);
    QCOMPARE(layerCount(QStringLiteral("navAreaNodeVis")), 4);
}

void TestEditing::pathDrawnWithThreeClicks()
{
    enterMode(EditPathNetwork);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editPathToolbar"));
    QTRY_VERIFY(toolbar->isVisible());
    click(child(toolbar, QStringLiteral("addPathButton")));
    QQuickItem *finish = child(toolbar, QStringLiteral("finishPathButton"));
    QVERIFY(!finish->isVisible());

    const QVector<QPointF> &points = DrawnPath;
    clickMap(points[0]);
    QTRY_VERIFY(finish->isVisible());
    QCOMPARE(finish->property("source").toUrl().path(), QStringLiteral("/cancelbutton"));
    clickMap(points[1]);
    QTRY_COMPARE(finish->property("source").toUrl().path(), QStringLiteral("/acceptbutton"));
    clickMap(points[2]);
    QTRY_COMPARE(layerCount(QStringLiteral("pathNodeVis")), 9);
    QTRY_COMPARE(layerCount(QStringLiteral("pathLineVis")), 6);

    // The finish button stands beside the add-path button once its anchors have moved.
    QTRY_COMPARE(finish->property("x").toReal(), 75.0);
    click(finish);
    QTRY_VERIFY(!finish->isVisible());
    QCOMPARE(PathNetwork::instance()->paths().size(), 3);

    m_scene.fleet()->clearFrames();
    accept();
    QVERIFY(m_scene.fleet()->waitForFrames(QStringLiteral("pathnetwork_edited"), 1, Wait));
    const NetworkDocument sent = readNetwork(m_scene.fleet()->frames(QStringLiteral("pathnetwork_edited")).last().json);
    QCOMPARE(sent.paths.size(), 3);
    QVERIFY(std::any_of(sent.paths.cbegin(), sent.paths.cend(),
                        [&](const QVector<QPointF> &path) { return samePoints(path, points); }));
}

void TestEditing::areaNeedsThreeCorners_data()
{
    QTest::addColumn<QVector<QPointF>>("corners");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("three corners") << QVector<QPointF>{{11.5, 8.2}, {13.5, 8.2}, {13.5, 9}} << true;
    QTest::newRow("two corners") << QVector<QPointF>{{11.5, 7}, {13.5, 7}} << false;
}

void TestEditing::areaNeedsThreeCorners()
{
    QFETCH(QVector<QPointF>, corners);
    QFETCH(bool, accepted);

    // The fleet master sends the previous edit back, which reads the areas afresh (their
    // corners came from clicks and are written to six digits) and with them discards an area
    // being drawn: it has come before the area here is begun.
    QTRY_VERIFY_WITH_TIMEOUT(masterAreasHeld(), Wait);
    enterMode(EditPathNetwork);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editPathToolbar"));
    QTRY_VERIFY(toolbar->isVisible());
    click(child(toolbar, QStringLiteral("createNavAreaButton")));
    const int areasBefore = NavAreaContainer::instance()->areaList().size();
    // The previous edit's areas may still be coming back from the fleet and being drawn again,
    // a slice of a turn at a time.
    const QQuickItem *areaLayer = m_scene.item(QStringLiteral("navAreaVis"));
    QTRY_VERIFY(!areaLayer->property("pending").toBool()
                && layerCount(QStringLiteral("navAreaNodeVis")) == areaCorners());
    const int cornerItems = layerCount(QStringLiteral("navAreaNodeVis"));
    for (const QPointF &corner : corners)
        clickMap(corner);
    QTRY_COMPARE(layerCount(QStringLiteral("navAreaNodeVis")), cornerItems + corners.size());

    QQuickItem *finish = child(toolbar, QStringLiteral("finishPathButton"));
    QTRY_VERIFY(finish->isVisible());
    QCOMPARE(finish->property("source").toUrl().path(),
             accepted ? QStringLiteral("/acceptbutton") : QStringLiteral("/cancelbutton"));
    QTRY_COMPARE(finish->property("x").toReal(), 75.0);
    click(finish);
    QTRY_VERIFY(!finish->isVisible());
    QCOMPARE(NavAreaContainer::instance()->areaList().size(), areasBefore + (accepted ? 1 : 0));
    // A refused area's corners go with it.
    QTRY_COMPARE(layerCount(QStringLiteral("navAreaNodeVis")), cornerItems + (accepted ? corners.size() : 0));

    m_scene.fleet()->clearFrames();
    accept();
    QVERIFY(m_scene.fleet()->waitForFrames(QStringLiteral("pathnetwork_edited"), 1, Wait));
    const NetworkDocument sent = readNetwork(m_scene.fleet()->frames(QStringLiteral("pathnetwork_edited")).last().json);
    QCOMPARE(sent.areas.size(), areasBefore + (accepted ? 1 : 0));
    QCOMPARE(std::any_of(sent.areas.cbegin(), sent.areas.cend(),
                         [&](const QVector<QPointF> &area) { return samePoints(area, corners); }),
             accepted);
    if (!accepted)
        return;

    // An area of three corners keeps them: none can be removed. The master's copy of the edit
    // is taken and its corners drawn before one is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(masterAreasHeld(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!areaLayer->property("pending").toBool()
                             && layerCount(QStringLiteral("navAreaNodeVis")) == areaCorners(), Wait);
    enterMode(EditPathNetwork);
    QTRY_VERIFY(toolbar->isVisible());
    clickMap(corners.first());
    QQuickItem *areaToolbar = m_scene.item(QStringLiteral("navAreaToolBar"));
    QTRY_VERIFY(areaToolbar->isVisible());
    QVERIFY(!child(areaToolbar, QStringLiteral("removeNavAreaNodeButton"))->isEnabled());
}

// Another sub-mode discards the path being drawn, but keeps the area being drawn until the
// create-area button begins a fresh one.
void TestEditing::subModeChanges()
{
    enterMode(EditPathNetwork);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editPathToolbar"));
    QTRY_VERIFY(toolbar->isVisible());
    QQuickItem *finish = child(toolbar, QStringLiteral("finishPathButton"));
    const int nodes = layerCount(QStringLiteral("pathNodeVis"));
    click(child(toolbar, QStringLiteral("addPathButton")));
    clickMap(QPointF(8, 12.5));
    QTRY_VERIFY(finish->isVisible());
    click(child(toolbar, QStringLiteral("pointerButton")));
    QTRY_VERIFY(!finish->isVisible());
    QTRY_COMPARE(layerCount(QStringLiteral("pathNodeVis")), nodes);

    click(child(toolbar, QStringLiteral("createNavAreaButton")));
    clickMap(QPointF(8, 12.5));
    QTRY_VERIFY(finish->isVisible());
    QPointer<QObject> area = NavAreaContainer::instance()->newArea();
    click(child(toolbar, QStringLiteral("addGoalPoseButton")));
    QTRY_VERIFY(!finish->isVisible());
    QCOMPARE(NavAreaContainer::instance()->newArea(), area.data());
    click(child(toolbar, QStringLiteral("createNavAreaButton")));
    QTRY_VERIFY(area.isNull());
    QVERIFY(NavAreaContainer::instance()->newArea());
    QCOMPARE(NavAreaContainer::instance()->newArea()->count(), 0);
}

void TestEditing::poseTypeAndDockingPose()
{
    enterMode(EditPathNetwork);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editPathToolbar"));
    QTRY_VERIFY(toolbar->isVisible());

    // A new goal pose where nothing else lies, then selected and made a charging place.
    const QPointF place(12, 7);
    click(child(toolbar, QStringLiteral("addGoalPoseButton")));
    clickMap(place);
    const int id = GoalPoseContainer::instance()->nextFreeId() - 1;
    QTRY_VERIFY(goalPoseDrawn(id));
    click(child(toolbar, QStringLiteral("pointerButton")));
    clickMap(place);
    QObject *window = m_scene.window();
    QTRY_COMPARE(selectedGoalPose(), GoalPoseContainer::instance()->findGoalPose(id));
    QVERIFY(window->property("currentGoalPoseItem").value<QObject *>()->property("poseManipulationEnabled").toBool());
    QQuickItem *poseToolbar = m_scene.item(QStringLiteral("goalPoseToolBar"));
    QTRY_VERIFY(poseToolbar->isVisible());
    click(child(poseToolbar, QStringLiteral("chargingRadioButton")));
    const auto *painter = qobject_cast<GoalPosesItem *>(m_scene.item(QStringLiteral("goalPosesPainter")));
    const auto symbolOf = [painter](int id) {
        for (const GoalPosesItem::Shown &pose : painter->shown()) {
            if (pose.id == id)
                return pose.symbol;
        }
        return GoalPosesItem::BatchCount;
    };
    QTRY_COMPARE(symbolOf(id), GoalPosesItem::Charging);
    click(child(poseToolbar, QStringLiteral("closeButton")));
    QTRY_VERIFY(toolbar->isVisible());

    // Station 2 takes the new pose as its docking pose.
    clickStation(m_scene.window(), 2);
    QQuickItem *stationToolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY(stationToolbar->isVisible());
    click(child(stationToolbar, QStringLiteral("selectDockingPoseButton")));
    QTRY_COMPARE(window->property("userInteractionSubMode").toInt(), 5);
    clickMap(place);
    QTRY_COMPARE(window->property("userInteractionSubMode").toInt(), 0);
    // Its docking line reaches the new pose.
    QTRY_VERIFY(drawnStation(2).docked);
    QCOMPARE(drawnStation(2).dockingEnd, QPointF(place.x() * 100, -place.y() * 100));

    m_scene.fleet()->clearFrames();
    accept();
    QVERIFY(acceptedCommand(QStringLiteral("ReplacePositions"))
                .contains(QStringLiteral("Position %1 12 7 0 charging").arg(id).toUtf8()));
    QVERIFY(acceptedCommand(QStringLiteral("ReplaceStations"))
                .contains(QStringLiteral("Station 2 10 3 0 Conveyor %1").arg(id).toUtf8()));
}

void TestEditing::gotoSelectedGoalPose()
{
    QObject *window = m_scene.window();
    QQuickItem *robot = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((robot = robotItem(m_scene, 2)), Wait);
    window->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(robot));
    enterMode(GoalPoseSelection);

    // The goal pose farthest from every robot, so that no robot lies over it.
    const GoalPose *chosen = nullptr;
    qreal clearance = -1;
    for (const QVariant &entry : GoalPoseContainer::instance()->goalPoses()) {
        const auto *pose = entry.value<GoalPose *>();
        const QPointF at(100 * pose->x(), -100 * pose->y());
        qreal nearest = std::numeric_limits<qreal>::max();
        for (QQuickItem *other : items(QStringLiteral("robot")))
            nearest = qMin(nearest, QLineF(at, other->position()).length());
        if (nearest > clearance) {
            clearance = nearest;
            chosen = pose;
        }
    }
    QVERIFY(chosen);
    clickMap(QPointF(chosen->x(), chosen->y()));
    QTRY_COMPARE(selectedGoalPose(), chosen);
    // Outside the editor a selected goal pose cannot be moved.
    QVERIFY(!window->property("currentGoalPoseItem").value<QObject *>()->property("poseManipulationEnabled").toBool());

    const int id = chosen->id();
    m_scene.fleet()->clearFrames();
    accept();
    QCOMPARE(acceptedCommand(QStringLiteral("GotoPosition")), QStringLiteral("GotoPosition 2 %1").arg(id).toUtf8());
}

void TestEditing::navigationMapPainted_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QColor>("colour");
    // A free cell painted forbidden; a marker of the demo map (an obstacle) painted free.
    QTest::newRow("pencil") << QStringLiteral("pencilButton") << QPointF(6, 7) << QColor(255, 0, 0);
    QTest::newRow("rubber") << QStringLiteral("rubberButton") << QPointF(10, 7.5) << QColor(255, 255, 255);
}

void TestEditing::navigationMapPainted()
{
    QFETCH(QString, button);
    QFETCH(QPointF, at);
    QFETCH(QColor, colour);
    QQuickItem *editor = child(content(), QStringLiteral("navMapEditor"));
    QVERIFY(editor);
    enterMode(EditNavMap);
    QTRY_VERIFY_WITH_TIMEOUT(!NavMapPainter::instance()->image().isNull(), Wait);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editNavMapToolbar"));
    QTRY_VERIFY(toolbar->isVisible());
    click(child(toolbar, button));

    const QPoint pressed = scenePoint(at);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, pressed);
    QTest::mouseMove(m_scene.window(), pressed + QPoint(1, 0));
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, pressed + QPoint(1, 0));
    const QPoint pixel = editor->mapFromScene(pressed).toPoint();

    m_scene.fleet()->clearFrames();
    accept();
    QVERIFY(m_scene.fleet()->waitForFrames(QStringLiteral("mapPlannerEdited"), 1, Wait));
    const QByteArray png = m_scene.fleet()->frames(QStringLiteral("mapPlannerEdited")).last().json;
    QVERIFY(png.startsWith("\x89PNG"));
    const QImage sent = QImage::fromData(png, "PNG");
    QVERIFY(!sent.isNull());
    QCOMPARE(sent.pixelColor(pixel), colour);
}

void TestEditing::pathEditorScreenshot()
{
    QVERIFY(pathDrawn());
    enterMode(EditPathNetwork);
    QObject *window = m_scene.window();
    window->setProperty("showPathCorridor", true);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editPathToolbar"));
    QTRY_VERIFY(toolbar->isVisible());

    // The middle node of the path drawn above selected.
    const QPointF selectedPoint(10, 8.5);
    clickMap(selectedPoint);
    QObject *node = nullptr;
    QTRY_VERIFY((node = window->property("currentPathNode").value<QObject *>()));
    QVERIFY(QLineF(node->property("position").toPointF(), selectedPoint).length() < 0.05);
    QQuickItem *pathToolbar = m_scene.item(QStringLiteral("pathToolBar"));
    QTRY_VERIFY(pathToolbar->isVisible());

    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, QStringLiteral("path-editor"));

    // The selected node is a green disc; the other nodes of its path are orange; the path
    // toolbar stands in the top-left corner on black.
    const QColor selected = shot.pixelColor(scenePoint(selectedPoint));
    QVERIFY2(selected.green() > selected.red() && selected.green() > selected.blue(), qPrintable(selected.name()));
    const QColor other = shot.pixelColor(scenePoint(QPointF(7, 8.5)));
    QVERIFY2(other.red() > other.blue() && other.red() >= other.green(), qPrintable(other.name()));
    QCOMPARE(shot.pixelColor(2, 2), QColor(Qt::black));
}

// The middle node of the path drawn above stays the selected point when the path is reversed;
// a two-way path cannot be reversed; removing a node selects the first of its path.
void TestEditing::pathToolbarFollowsTheNode()
{
    QVERIFY(pathDrawn());
    enterMode(EditPathNetwork);
    QObject *window = m_scene.window();
    const QPointF middle(10, 8.5);
    clickMap(middle);
    QObject *node = nullptr;
    QTRY_VERIFY((node = window->property("currentPathNode").value<QObject *>()));
    QQuickItem *toolbar = m_scene.item(QStringLiteral("pathToolBar"));
    QTRY_VERIFY(toolbar->isVisible());
    QVERIFY(child(toolbar, QStringLiteral("oneWayRadioButton"))->property("checked").toBool());
    QVERIFY(child(toolbar, QStringLiteral("splitPathButton"))->isEnabled());
    QVERIFY(!child(toolbar, QStringLiteral("joinPathButton"))->isEnabled());

    QPointer<QObject> before = node;
    click(child(toolbar, QStringLiteral("reversePathButton")));
    QTRY_VERIFY(before.isNull());
    node = window->property("currentPathNode").value<QObject *>();
    QVERIFY(node);
    QVERIFY(QLineF(node->property("position").toPointF(), middle).length() < 0.05);

    click(child(toolbar, QStringLiteral("twoWayRadioButton")));
    QTRY_VERIFY(!child(toolbar, QStringLiteral("reversePathButton"))->isEnabled());
    QVERIFY(!child(toolbar, QStringLiteral("oneWayRadioButton"))->property("checked").toBool());

    QObject *path = node->property("path").value<QObject *>();
    click(child(toolbar, QStringLiteral("removePathNodeButton")));
    QList<QObject *> nodes;
    QMetaObject::invokeMethod(path, "nodes", Q_RETURN_ARG(QList<QObject *>, nodes));
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(window->property("currentPathNode").value<QObject *>(), nodes.first());
    QTRY_COMPARE(layerCount(QStringLiteral("pathLineVis")), 5);
}

void TestEditing::nodeDrag_data()
{
    QTest::addColumn<QPointF>("by");
    QTest::addColumn<bool>("moves");
    QTest::newRow("less than 5 cm") << QPointF(0.04, 0) << false;
    QTest::newRow("a metre") << QPointF(0, -1) << true;
}

void TestEditing::nodeDrag()
{
    QFETCH(QPointF, by);
    QFETCH(bool, moves);
    QVERIFY(pathDrawn());
    enterMode(EditPathNetwork);
    const QPointF start(7, 8.5);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(start));
    QObject *node = nullptr;
    QTRY_VERIFY((node = m_scene.window()->property("currentPathNode").value<QObject *>()));
    const QPointF was = node->property("position").toPointF();
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_scene.window(), scenePoint(start + by * step / 4));
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(start + by));
    const QPointF now = node->property("position").toPointF();
    QVERIFY2(QLineF(now, moves ? was + by : was).length() < 0.05,
             qPrintable(QStringLiteral("%1 %2").arg(now.x()).arg(now.y())));
}

// The handle on the middle of a segment's upper edge widens the corridor by as much as it is
// dragged away from the segment.
void TestEditing::corridorHandleDrag()
{
    QVERIFY(pathDrawn());
    enterMode(EditPathNetwork);
    const QList<PathNode *> at = PathNetwork::instance()->nodesAt(DrawnPath[0]);
    QVERIFY(!at.isEmpty());
    Path *path = at.first()->path();
    const int first = path->indexOf(at.first());
    const PathNode *other = path->nodeList().value(first + 1 < path->count() ? first + 1 : first - 1);
    QVERIFY(other && QLineF(other->position(), DrawnPath[1]).length() < 0.05);
    // The upper edge is on the left of the segment's direction, in metres y upwards.
    const QPointF from = first + 1 < path->count() ? DrawnPath[0] : DrawnPath[1];
    const QPointF to = first + 1 < path->count() ? DrawnPath[1] : DrawnPath[0];
    const QPointF along = (to - from) / QLineF(from, to).length();
    const QPointF left(-along.y(), along.x());
    const double width = path->corridorWidth();
    const QPointF handle = (from + to) / 2 + left * (width / 2);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(handle));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_scene.window(), scenePoint(handle + left * (0.3 * step / 4)));
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(handle + left * 0.3));
    QVERIFY2(std::abs(path->corridorWidth() - (width + 0.3)) < 0.05, qPrintable(QString::number(path->corridorWidth())));
    path->setCorridorWidth(width);
}

// A master's nodes and corners far beyond any site, beyond what the scene's vertices hold: the
// network is taken and drawn in the editor without them, and an ordinary node is still found
// under the pointer.
void TestEditing::farNodesDrawn()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    zel::simfleet::Document document = fleet->document(QStringLiteral("pathnetwork"));
    const QByteArray original = document.json;
    document.json = R"(<root><paths>
<path id="1" direction="1" width="1"><nodes>
<node id="1"><x>7</x><y>8.5</y></node><node id="2"><x>1e300</x><y>-1e300</y></node>
<node id="3"><x>1e38</x><y>0</y></node><node id="4"><x>10</x><y>8.5</y></node>
</nodes></path></paths>
<areas><area id="0"><point x="0" y="0"/><point x="1e300" y="0"/><point x="0" y="1e35"/></area></areas></root>
)";
    QVERIFY(fleet->publish(document));
    QTRY_COMPARE_WITH_TIMEOUT(PathNetwork::instance()->document().last(), document.json, Wait);
    enterMode(EditPathNetwork);
    QCOMPARE(layerCount(QStringLiteral("pathLineVis")), 3);
    QCOMPARE(layerCount(QStringLiteral("pathNodeVis")), 4);
    QTRY_COMPARE(layerCount(QStringLiteral("navAreaNodeVis")), 3);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    clickMap(QPointF(7, 8.5));
    QObject *node = nullptr;
    QTRY_VERIFY((node = m_scene.window()->property("currentPathNode").value<QObject *>()));
    QCOMPARE(node->property("id").toInt(), 1);
    click(m_scene.item(QStringLiteral("cancelButton")));
    QTRY_COMPARE(m_scene.window()->property("userInteractionMode").toInt(), int(Normal));

    document.json = original;
    QVERIFY(fleet->publish(document));
    QTRY_COMPARE_WITH_TIMEOUT(PathNetwork::instance()->document().last(), original, Wait);
}

// The renderer indexes what it merges with 16 bits: a batch of more vertices than that, drawn
// as one, joined shapes far apart with smears across the map. Here 12 288 discs lie in two
// clusters left and right of the window, by turns, far from the site and its robots, with the
// view between them: nothing orange may show there.
void TestEditing::manyDiscsStayApart()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    zel::simfleet::Document document = fleet->document(QStringLiteral("pathnetwork"));
    const QByteArray original = document.json;
    QQuickItem *view = content();
    const QVariant xtrans = view->property("xtrans"), ytrans = view->property("ytrans");
    const auto restore = qScopeGuard([&] {
        if (m_scene.window()->property("userInteractionMode").toInt() != int(Normal))
            click(m_scene.item(QStringLiteral("cancelButton")));
        view->setProperty("xtrans", xtrans);
        view->setProperty("ytrans", ytrans);
        document.json = original;
        fleet->publish(document);
        QTRY_COMPARE_WITH_TIMEOUT(PathNetwork::instance()->document().last(), original, Wait);
    });

    const QPointF middle(2000, 2000);
    QVector<zel::simfleet::PathSpec> paths;
    for (int i = 0; i < 4096; ++i) {
        zel::simfleet::PathSpec path;
        const double side = i % 2 ? 1 : -1;
        for (int k = 0; k < 3; ++k)
            path.nodes << middle + QPointF(side * (300 + (i % 64) * 2 + k * 0.6), (i / 64) * 0.01);
        paths << path;
    }
    document.json = zel::simfleet::pathNetworkXml(paths, {});
    QVERIFY(fleet->publish(document));
    QTRY_COMPARE_WITH_TIMEOUT(PathNetwork::instance()->document().last(), document.json, Wait);
    // The view's middle on the point between the clusters.
    const QQuickItem *map = m_scene.item(QStringLiteral("rootItem"));
    const qreal scale = view->property("scaleFactor").toReal();
    view->setProperty("xtrans", map->width() / 2 - scale * middle.x() * 100);
    view->setProperty("ytrans", map->height() / 2 + scale * middle.y() * 100);
    enterMode(EditPathNetwork);
    QCOMPARE(layerCount(QStringLiteral("pathNodeVis")), 4096 * 3);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    const int row = scenePoint(middle).y();
    QVERIFY(row > 40 && row < shot.height() - 40);
    int orange = 0;
    for (int y = row - 40; y < row + 40; ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            orange += c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 80;
        }
    }
    QCOMPARE(orange, 0);
}

// An area's corner follows a drag in the editor's pointer sub-mode, and is selected.
void TestEditing::cornerDrag()
{
    QTRY_VERIFY_WITH_TIMEOUT(!NavAreaContainer::instance()->areaList().isEmpty(), Wait);
    enterMode(EditPathNetwork);
    NavAreaPoint *corner = NavAreaContainer::instance()->areaList().first()->pointList().first();
    const QPointF was = corner->position();
    const QPointF by(0.5, -1);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(was));
    QTRY_COMPARE(m_scene.window()->property("currentNavAreaPoint").value<QObject *>(), corner);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(m_scene.window(), scenePoint(was + by * step / 4));
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(was + by));
    QVERIFY2(QLineF(corner->position(), was + by).length() < 0.05,
             qPrintable(QStringLiteral("%1 %2").arg(corner->position().x()).arg(corner->position().y())));
    corner->setPosition(was);
}

// The picture of the station's type, else of its number of belts; a type without a picture
// is no fault, and a type cannot name a picture outside the station pictures.
void TestEditing::stationPicture_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("centred");
    QTest::newRow("known type") << QStringLiteral("Lathe") << QStringLiteral("Lathe.png") << false;
    QTest::newRow("unknown type") << QStringLiteral("Oven") << QStringLiteral("2belt.png") << true;
    QTest::newRow("climbing out") << QStringLiteral("../../goalpose") << QStringLiteral("2belt.png") << true;
}

void TestEditing::stationPicture()
{
    QFETCH(QString, type);
    QFETCH(QString, picture);
    QFETCH(bool, centred);
    QObject *station = StationsContainer::instance()->findStation(1);
    QVERIFY(station);
    const QString was = station->property("stationType").toString();
    station->setProperty("stationType", type);
    QTRY_COMPARE(drawnStation(1).picture, picture);
    const StationsItem::Shown shown = drawnStation(1);
    QCOMPARE(shown.centred, centred);
    // 120 px square: about the position when centred, else from it to the right.
    QCOMPARE(shown.drawing, centred ? QRectF(-60, -60, 120, 120) : QRectF(0, -60, 120, 120));
    station->setProperty("stationType", was);
}

// The fleet master replaces its areas with every changed document: the polygons of the areas
// that went go with them.
void TestEditing::replacedAreasLeaveNoPolygonBehind()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    zel::simfleet::Document document = fleet->document(QStringLiteral("pathnetwork"));
    const QByteArray original = document.json;
    const int areasAt = original.indexOf("<areas>");
    QVERIFY(areasAt > 0);
    const QByteArray triangles = original.left(areasAt)
        + R"(<areas><area id="0"><point x="0" y="0"/><point x="1" y="0"/><point x="1" y="1"/></area>)"
          R"(<area id="1"><point x="2" y="0"/><point x="3" y="0"/><point x="3" y="1"/></area></areas></root>)";
    const QList<QByteArray> documents{triangles, original};

    for (int round = 0; round < 6; ++round) {
        document.json = documents.at(round % 2);
        QVERIFY(fleet->publish(document));
        // Taken, so that none comes later, in another function's edit.
        QTRY_COMPARE_WITH_TIMEOUT(PathNetwork::instance()->document().last(), document.json, Wait);
        const int areas = document.json.count("<area ");
        QTRY_COMPARE_WITH_TIMEOUT(NavAreaContainer::instance()->areaList().size(), areas, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("navAreaBackgroundVis")), areas, Wait);
    }
}

// A station type chosen in the station toolbar shows at once; cancelling the editor brings
// back the type (and picture) the fleet master has.
void TestEditing::stationTypeCancelled()
{
    enterMode(EditPathNetwork);
    clickStation(m_scene.window(), 2);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY(toolbar->isVisible());
    QQuickItem *combo = child(toolbar, QStringLiteral("stationTypeItemCombo"));
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Conveyor"));
    const int lathe = combo->property("model").toStringList().indexOf(QStringLiteral("Lathe"));
    QVERIFY(lathe >= 0);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, lathe)));
    QTRY_COMPARE(drawnStation(2).picture, QStringLiteral("Lathe.png"));

    click(m_scene.item(QStringLiteral("cancelButton")));
    QTRY_COMPARE(drawnStation(2).picture, QStringLiteral("Conveyor.png"));
    QCOMPARE(StationsContainer::instance()->findStation(2)->stationType(), QStringLiteral("Conveyor"));
}

void TestEditing::unsendableStationRefused_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");
    // As a station added before the catalogue arrived has it.
    QTest::newRow("no type") << QString() << QStringLiteral("Station 2 has no station type.");
    QTest::newRow("a blank in the type") << QStringLiteral("Big Lathe")
                                         << QStringLiteral("The station type of station 2 holds white space.");
}

// A station whose type the fleet master could not read keeps the whole edit: nothing goes out,
// the editor and its toolbar stay, and the operator reads which station and why. Once the type
// is chosen in the toolbar, the same edit goes out.
void TestEditing::unsendableStationRefused()
{
    QFETCH(QString, type);
    QFETCH(QString, reason);
    enterMode(EditPathNetwork);
    QObject *model = StationsContainer::instance()->findStation(2);
    QVERIFY(model);
    model->setProperty("stationType", type);
    clickStation(m_scene.window(), 2);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY(toolbar->isVisible());
    // A type the catalogue does not list shows as none chosen.
    QQuickItem *combo = child(toolbar, QStringLiteral("stationTypeItemCombo"));
    QCOMPARE(combo->property("currentIndex").toInt(), -1);
    // A goal pose moved in the same edit waits with it.
    QObject *pose = GoalPoseContainer::instance()->goalPoses().value(0).value<QObject *>();
    QVERIFY(pose);
    const int poseId = pose->property("id").toInt();
    QVERIFY(QMetaObject::invokeMethod(pose, "setPose", Q_ARG(double, 4), Q_ARG(double, 12), Q_ARG(double, 0)));

    m_scene.fleet()->clearFrames();
    click(m_scene.item(QStringLiteral("acceptButton")));
    QQuickItem *box = nullptr;
    QTRY_VERIFY((box = latestMessageBox(m_scene)));
    QVERIFY(child(box, QStringLiteral("message"))->property("text").toString().contains(reason));
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, QStringLiteral("stations-refused-")
                             + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    QCOMPARE(sentToMaster(m_scene.fleet()), QStringList());
    QVERIFY(!m_scene.fleet()->waitForFrames(QStringLiteral("pathnetwork_edited"), 1, 300));
    QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QVERIFY(toolbar->isVisible());
    QCOMPARE(model->property("stationType").toString(), type);

    click(child(box, QStringLiteral("acceptImage")));
    QTRY_VERIFY(messageBoxes(m_scene).isEmpty());
    QVERIFY(toolbar->isVisible());
    // Mended in the toolbar, the same edit goes out whole.
    const int conveyor = combo->property("model").toStringList().indexOf(QStringLiteral("Conveyor"));
    QVERIFY(conveyor >= 0);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, conveyor)));
    QCOMPARE(model->property("stationType").toString(), QStringLiteral("Conveyor"));
    m_scene.fleet()->clearFrames();
    accept();
    QVERIFY(acceptedCommand(QStringLiteral("ReplaceStations")).contains("Station 2 10 3 0 Conveyor"));
    QVERIFY(acceptedCommand(QStringLiteral("ReplacePositions"))
                .contains(QStringLiteral("Position %1 4 12 0").arg(poseId).toUtf8()));
    QVERIFY(m_scene.fleet()->waitForFrames(QStringLiteral("pathnetwork_edited"), 1, Wait));
}

// A station removed in the editor goes up in an explosion over its picture, which stays until
// the explosion ends; its selection goes at once.
void TestEditing::removedStationExplodes()
{
    enterMode(EditPathNetwork);
    clickStation(m_scene.window(), 2);
    QQuickItem *stationToolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY(stationToolbar->isVisible());
    const StationsItem::Shown was = drawnStation(2);
    StationsItem *painter = stationsPainter(m_scene.window());
    click(child(stationToolbar, QStringLiteral("removeItemButton")));
    QCOMPARE(m_scene.window()->property("currentStationItem").value<QObject *>(), nullptr);
    QTRY_VERIFY(!stationToolbar->isVisible());
    QCOMPARE(painter->explosionCount(), 1);
    const StationsItem::Shown exploding = painter->explosions().value(0);
    QCOMPARE(exploding.id, 2);
    QCOMPARE(exploding.picture, was.picture);
    QCOMPARE(exploding.position, was.position);
    QTRY_VERIFY(!scenetesting::drawnStation(m_scene.window(), 2));
    QTRY_COMPARE_WITH_TIMEOUT(painter->explosionCount(), 0, Wait);
}

// While the editor is open, a refusal of the master's goal poses is told at once, and the edit
// stays; the master's own document again leaves it as it is; another site of the master's ends
// it, the changes discarded and the master's site shown, and the operator is told.
void TestEditing::masterChangesTheSite()
{
    const QString topic = QStringLiteral("smartlocations");
    const QByteArray masters = m_scene.fleet()->document(topic).json;
    GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    const int held = goalPoses->count();
    enterMode(EditPathNetwork);
    goalPoses->addNewGoalPose(12, 8);
    QTRY_COMPARE(goalPosesDrawn(), held + 1);

    QVERIFY(m_scene.fleet()->publish({topic, QByteArray(R"({"DATA": [)"), {}, {}}));
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    const QString refused = child(box, QStringLiteral("message"))->property("text").toString();
    QVERIFY2(refused.startsWith(QStringLiteral("The fleet master's goal poses could not be read: ")), qPrintable(refused));
    QVERIFY2(refused.endsWith(QStringLiteral("<br>Accept will send nothing of this edit.")), qPrintable(refused));
    shoot(QStringLiteral("site-refused-while-editing"));
    closeBox(box);
    QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), int(EditPathNetwork));

    // The master's own goal poses again: the edit stays.
    QVERIFY(m_scene.fleet()->publish({topic, masters, {}, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(!goalPoses->document().isUnread(), Wait);
    QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QCOMPARE(goalPoses->count(), held + 1);

    // Another site: the first goal pose a metre further.
    QJsonObject moved = QJsonDocument::fromJson(masters).object();
    QJsonArray entries = moved.value(QStringLiteral("DATA")).toArray();
    QJsonObject first = entries.first().toObject();
    first[QStringLiteral("x")] = first.value(QStringLiteral("x")).toDouble() + 1;
    entries[0] = first;
    moved[QStringLiteral("DATA")] = entries;
    QVERIFY(m_scene.fleet()->publish({topic, QJsonDocument(moved).toJson(QJsonDocument::Compact), {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("userInteractionMode").toInt(), int(Normal), Wait);
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(),
             QStringLiteral("The fleet master changed the site: the changes were not sent."));
    QTRY_COMPARE(goalPosesDrawn(), held);
    const GoalPose *shown = goalPoses->findGoalPose(first.value(QStringLiteral("id")).toInt());
    QVERIFY(shown);
    QCOMPARE(shown->pose()->x(), first.value(QStringLiteral("x")).toDouble());
    shoot(QStringLiteral("site-changed-by-master"));
    closeBox(box);

    QVERIFY(m_scene.fleet()->publish({topic, masters, {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(goalPoses->findGoalPose(first.value(QStringLiteral("id")).toInt())->pose()->x(),
                              first.value(QStringLiteral("x")).toDouble() - 1, Wait);
}

// The window follows what the navigation-map editor's Accept did: held (a map of the master's
// still being decoded) it stays in the editor with the notice shown; sent, it leaves. Another
// map of the master's while the editor is open ends the edit and the mode, with its notice.
void TestEditing::masterChangesTheNavigationMap()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    const QString topic = QStringLiteral("mapPlanner");
    const zel::simfleet::Document masters = fleet->document(topic);
    const auto restore = qScopeGuard([fleet, masters] { fleet->publish(masters); });
    NavMapPainter *painter = NavMapPainter::instance();
    QObject *window = m_scene.window();

    enterMode(EditNavMap);
    QTRY_VERIFY_WITH_TIMEOUT(!painter->image().isNull(), Wait);
    const QImage shown = painter->image();
    painter->drawPoint(shown.width() / 2, shown.height() / 2, true);
    // The master's map again, in other bytes, handed over just before the click: still being
    // decoded when Accept runs.
    QImage wire = shown.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < wire.height(); ++y)
        for (int x = 0; x < wire.width(); ++x)
            if (shown.pixel(x, y) == MapCodec::Unknown)
                wire.setPixel(x, y, MapCodec::WireUnknown);
    QByteArray again;
    QBuffer buffer(&again);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(wire.save(&buffer, "BMP"));
    MyAmbrix4::instance()->mapPlannerEvent(again.constData(), uint(again.size()), zel::veldo::api2::Ambrix4MapInfo());
    fleet->clearFrames();
    click(m_scene.item(QStringLiteral("acceptButton")));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditNavMap));
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(),
             QStringLiteral("Nothing was sent: the fleet master's navigation map is arriving. Press Accept again once it "
                            "is shown."));
    shoot(QStringLiteral("navigation-map-accept-held"));
    closeBox(box);
    // The same map: the edit stays, and the next Accept sends it.
    QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->applyingSiteDocuments(), Wait);
    QVERIFY(painter->isOpen());
    accept();
    QVERIFY(fleet->waitForFrames(QStringLiteral("mapPlannerEdited"), 1, Wait));

    // Another console's map while the editor is open.
    QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->applyingSiteDocuments(), Wait);
    enterMode(EditNavMap);
    QVERIFY(painter->isOpen());
    zel::simfleet::Document other = masters;
    QImage otherMap = shown.copy();
    otherMap.setPixel(1, otherMap.height() - 2, 0xff0000ff);
    other.json = MapCodec::encode(otherMap);
    QVERIFY(fleet->publish(other));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
    QVERIFY(!painter->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(),
             QStringLiteral("The fleet master changed the navigation map: the changes were not sent."));
    shoot(QStringLiteral("navigation-map-changed-by-master"));
    closeBox(box);
}

SCENE_TEST_MAIN(TestEditing)
#include "tst_editing.moc"
