// The editors of the scene end to end: goal poses, stations, paths and navigation areas drawn
// and changed with the pointer on the map and the editing toolbars, accepted, and arriving at
// the simulated fleet master; the navigation map painted and sent as an image.

#include "tests/qml/scenetesting.h"

#include "srcs/goalposecontainer.h"
#include "srcs/navareacontainer.h"
#include "srcs/pathnetwork.h"
#include "srcs/stationscontainer.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QXmlStreamReader>
#include <QtTest>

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
    void poseTypeAndDockingPose();
    void gotoSelectedGoalPose();
    void navigationMapPainted_data();
    void navigationMapPainted();
    void pathEditorScreenshot();
    void removedStationExplodes();

private:
    QQuickItem *child(QQuickItem *parent, const QString &objectName) const;
    QQuickItem *content() const;
    QList<QQuickItem *> items(const QString &objectName) const;
    // The items of a part of a layer: "pathNodeVis", "pathLineVis", "navAreaNodeVis", ...
    int layerCount(const QString &part) const;
    // The item of the goal pose or station of this id.
    QQuickItem *goalPoseItem(int id) const;
    QQuickItem *stationItem(int id) const;
    QPoint scenePoint(const QPointF &metres) const;
    void click(QQuickItem *item);
    void clickMap(const QPointF &metres);
    void enterMode(int mode);
    void accept();
    QByteArray acceptedCommand(const QString &command);

    SceneFixture m_scene;
    QScopedPointer<QObject> m_testMap;
};

void TestEditing::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window()));
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    m_scene.fleet()->holdMotion(true);

    if (!content()) {
        // A stand-in for the map view: its content item with the layers, the factory calls
        // and the clicks of the path-network editor.
        QQuickItem *map = m_scene.item(QStringLiteral("rootItem"));
        QVERIFY(map && qmlContext(map));
        QQmlComponent component(m_scene.console()->engine());
        component.setData(R"(
import QtQuick 2.15
import ambrix.goalposecontainer 1.0
import ambrix.navareacontainer 1.0
import ambrix.pathnetwork 1.0
import ambrix.stationscontainer 1.0
import "Constants.js" as Global
import "CreateMapObjects.js" as CreateMapObjects
Item {
    id: map
    anchors.fill: parent
    MouseArea {
        anchors.fill: parent
        onPressed: {
            if (mainWindow.userInteractionMode !== Global.editPathNetworkMode)
                return
            var p = content.mapFromItem(map, mouse.x, mouse.y)
            var mx = Global.p2mx(p.x), my = Global.p2my(p.y)
            var subMode = mainWindow.userInteractionSubMode
            if (subMode === Global.editPathNetworkAddPathMode) PathNetwork.addNode(mx, my)
            else if (subMode === Global.editPathNetworkAddGoalPoseMode) GoalPoseContainer.addNewGoalPose(mx, my)
            else if (subMode === Global.editPathNetworkAddStationMode) StationsContainer.addNewStation(mx, my)
            else if (subMode === Global.editPathNetworkCreateNavAreaMode && NavAreaContainer.newArea)
                NavAreaContainer.newArea.addPoint(Qt.point(mx, my))
        }
    }
    Item {
        id: content
        objectName: "content"
        z: 10
        property real scaleFactor: 1.0
        property int xtrans: 0
        property int ytrans: 0
        property int stationGoalPoseLinez: 84
        transform: [Scale { xScale: content.scaleFactor; yScale: content.scaleFactor },
                    Translate { x: content.xtrans; y: content.ytrans }]
        Item { id: stationsVis; objectName: "stationsVis"; z: 85 }
        Item { id: posesVis; objectName: "posesVis"; z: 90 }
        PathStatusVis { objectName: "pathStatusVis"; z: 20 }
        PathNetworkVis { objectName: "pathNetworkVis"; z: 100 }
        NavAreaVis { objectName: "navAreaVis"; z: 90 }
        Component.onCompleted: {
            CreateMapObjects.createPoses(posesVis)
            CreateMapObjects.createStations(stationsVis)
        }
    }
    Connections {
        target: GoalPoseContainer
        function onCountChanged() { CreateMapObjects.createPoses(posesVis) }
    }
    Connections {
        target: StationsContainer
        function onCountChanged() { CreateMapObjects.createStations(stationsVis) }
    }
}
)",
                          QUrl(QStringLiteral("qrc:/qml/TestMap.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *object = component.beginCreate(qmlContext(map));
        QVERIFY(object);
        qobject_cast<QQuickItem *>(object)->setParentItem(map);
        component.completeCreate();
        m_testMap.reset(object);
    }

    // The demo site, 20 by 15 metres, in the middle of the window.
    QQuickItem *view = content();
    QVERIFY(view);
    view->setProperty("scaleFactor", 0.25);
    view->setProperty("xtrans", 50);
    view->setProperty("ytrans", 450);

    // The fleet's documents and their items: three goal poses, two stations, two paths of
    // three nodes each, one area of four corners.
    QTRY_COMPARE_WITH_TIMEOUT(items(QStringLiteral("goalposeItem")).size(), 3, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(items(QStringLiteral("stationItem")).size(), 2, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("pathNodeVis")), 6, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("navAreaNodeVis")), 4, Wait);
}

void TestEditing::init()
{
    enterMode(Normal);
}

void TestEditing::cleanup()
{
    QObject *window = m_scene.window();
    window->setProperty("userInteractionMode", Normal);
    for (const char *selection : {"currentGoalPoseItem", "currentStationItem", "currentPathNode",
                                  "currentNavAreaPoint", "currentStationGoalPose"})
        window->setProperty(selection, QVariant::fromValue<QObject *>(nullptr));
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

QQuickItem *TestEditing::child(QQuickItem *parent, const QString &objectName) const
{
    return parent ? parent->findChild<QQuickItem *>(objectName) : nullptr;
}

QQuickItem *TestEditing::content() const
{
    if (m_testMap)
        return m_testMap->findChild<QQuickItem *>(QStringLiteral("content"));
    return m_scene.item(QStringLiteral("content"));
}

QList<QQuickItem *> TestEditing::items(const QString &objectName) const
{
    return content() ? content()->findChildren<QQuickItem *>(objectName) : QList<QQuickItem *>();
}

int TestEditing::layerCount(const QString &part) const
{
    QQuickItem *parent = child(content(), part);
    return parent ? parent->childItems().size() : -1;
}

QQuickItem *TestEditing::goalPoseItem(int id) const
{
    for (QQuickItem *item : items(QStringLiteral("goalposeItem"))) {
        const QObject *goalPose = item->property("goalPose").value<QObject *>();
        if (goalPose && goalPose->property("id").toInt() == id)
            return item;
    }
    return nullptr;
}

QQuickItem *TestEditing::stationItem(int id) const
{
    for (QQuickItem *item : items(QStringLiteral("stationItem"))) {
        const QObject *station = item->property("station").value<QObject *>();
        if (station && station->property("id").toInt() == id)
            return item;
    }
    return nullptr;
}

QPoint TestEditing::scenePoint(const QPointF &metres) const
{
    return content()->mapToScene(QPointF(metres.x() * 100, -metres.y() * 100)).toPoint();
}

void TestEditing::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestEditing::clickMap(const QPointF &metres)
{
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, scenePoint(metres));
}

void TestEditing::enterMode(int mode)
{
    m_scene.window()->setProperty("userInteractionMode", mode);
}

void TestEditing::accept()
{
    QMetaObject::invokeMethod(PathNetwork::instance(), "acceptChanges");
    QMetaObject::invokeMethod(GoalPoseContainer::instance(), "acceptChanges");
    QMetaObject::invokeMethod(StationsContainer::instance(), "acceptChanges");
    enterMode(Normal);
}

// The text of the last fleet command that begins with the word, once it has arrived.
QByteArray TestEditing::acceptedCommand(const QString &command)
{
    QByteArray found;
    const bool arrived = QTest::qWaitFor(
        [&] {
            for (const auto &frame : m_scene.fleet()->frames(QStringLiteral("fleetcom_request"))) {
                if (frame.text.startsWith(command + QLatin1Char(' ')))
                    found = frame.text.toUtf8();
            }
            return !found.isEmpty();
        },
        Wait);
    return arrived ? found : QByteArray();
}

void TestEditing::layersBuiltTwice()
{
    QQuickItem *network = child(content(), QStringLiteral("pathNetworkVis"));
    QQuickItem *areas = child(content(), QStringLiteral("navAreaVis"));
    QVERIFY(network && areas);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(QMetaObject::invokeMethod(network, "createNetwork"));
        QVERIFY(QMetaObject::invokeMethod(areas, "createAreas"));
    }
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

    const QVector<QPointF> points{{7, 8.5}, {10, 8.5}, {10, 6.5}};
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

    enterMode(EditPathNetwork);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("editPathToolbar"));
    QTRY_VERIFY(toolbar->isVisible());
    click(child(toolbar, QStringLiteral("createNavAreaButton")));
    const int areasBefore = NavAreaContainer::instance()->areaList().size();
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
    QTRY_VERIFY(goalPoseItem(id));
    click(child(toolbar, QStringLiteral("pointerButton")));
    clickMap(place);
    QObject *window = m_scene.window();
    QTRY_COMPARE(window->property("currentGoalPoseItem").value<QObject *>(), goalPoseItem(id));
    QVERIFY(goalPoseItem(id)->property("poseManipulationEnabled").toBool());
    QQuickItem *poseToolbar = m_scene.item(QStringLiteral("goalPoseToolBar"));
    QTRY_VERIFY(poseToolbar->isVisible());
    click(child(poseToolbar, QStringLiteral("chargingRadioButton")));
    QTRY_COMPARE(child(goalPoseItem(id), QStringLiteral("chargingImage"))->isVisible(), true);
    click(child(poseToolbar, QStringLiteral("closeButton")));
    QTRY_VERIFY(toolbar->isVisible());

    // Station 2 takes the new pose as its docking pose.
    QQuickItem *station = stationItem(2);
    QVERIFY(station);
    click(child(station, QStringLiteral("stationInnerItem")));
    QQuickItem *stationToolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY(stationToolbar->isVisible());
    click(child(stationToolbar, QStringLiteral("selectDockingPoseButton")));
    QTRY_COMPARE(window->property("userInteractionSubMode").toInt(), 5);
    clickMap(place);
    QTRY_COMPARE(window->property("userInteractionSubMode").toInt(), 0);
    QCOMPARE(station->property("goalPoseItem").value<QObject *>(), goalPoseItem(id));
    QVERIFY(child(content(), QStringLiteral("dockingPoseLine")));

    m_scene.fleet()->clearFrames();
    accept();
    QVERIFY(acceptedCommand(QStringLiteral("ReplacePositions"))
                .contains(QStringLiteral("Position %1 12 7 0 charging").arg(id).toUtf8()));
    QVERIFY(acceptedCommand(QStringLiteral("ReplaceStations"))
                .contains(QStringLiteral("Station 2 10 3 0 Conveyor %1").arg(id).toUtf8()));
}

void TestEditing::gotoSelectedGoalPose()
{
    QSKIP("needs the robot items and the main window's accept button");
}

void TestEditing::navigationMapPainted_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("pencil") << QStringLiteral("pencilButton") << QColor(255, 0, 0);
    QTest::newRow("rubber") << QStringLiteral("rubberButton") << QColor(255, 255, 255);
}

void TestEditing::navigationMapPainted()
{
    QSKIP("needs the map view's navigation-map editor");
}

void TestEditing::pathEditorScreenshot()
{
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
    QVERIFY(QDir().mkpath(QDir::currentPath() + QStringLiteral("/screenshots")));
    QVERIFY(shot.save(QDir::currentPath() + QStringLiteral("/screenshots/path-editor.png")));

    // The selected node is a green disc; the other nodes of its path are orange; the path
    // toolbar stands in the top-left corner on black.
    const QColor selected = shot.pixelColor(scenePoint(selectedPoint));
    QVERIFY2(selected.green() > selected.red() && selected.green() > selected.blue(), qPrintable(selected.name()));
    const QColor other = shot.pixelColor(scenePoint(QPointF(7, 8.5)));
    QVERIFY2(other.red() > other.blue() && other.red() >= other.green(), qPrintable(other.name()));
    QCOMPARE(shot.pixelColor(2, 2), QColor(Qt::black));
}

void TestEditing::removedStationExplodes()
{
    enterMode(EditPathNetwork);
    QPointer<QQuickItem> station = stationItem(2);
    QVERIFY(station);
    click(child(station, QStringLiteral("stationInnerItem")));
    QQuickItem *stationToolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY(stationToolbar->isVisible());
    click(child(stationToolbar, QStringLiteral("removeItemButton")));
    // The item stays while the explosion runs, then goes.
    QVERIFY(station);
    QVERIFY(child(station, QStringLiteral("explosion"))->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(station.isNull(), Wait);
}

SCENE_TEST_MAIN(TestEditing)
#include "tst_editing.moc"
