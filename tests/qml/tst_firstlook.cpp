// What an operator sees first: the demo site inside the window's first view, the names on the
// item toolbars clear of the buttons' pictures, the settings popover's controls within its
// bubble, and a toolbar button's tooltip gone once its popover covers it.

#include "tests/qml/dialogtesting.h"

#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

#include <QPointer>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "tests/common/testtiming.h"

using namespace scenetesting;

namespace {

const char *const Modes = "userInteractionMode";
constexpr int PathNetworkEditor = 5;
constexpr int ToolbarHeight = 75;

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestFirstLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void demoSiteInFirstView();
    void toolbarNamesClearOfPicture_data();
    void toolbarNamesClearOfPicture();
    void settingsPopoverControlsInside();
    void tooltipGoesWhenPopoverOpens_data();
    void tooltipGoesWhenPopoverOpens();
    void errorTooltipOnlyWithText_data();
    void errorTooltipOnlyWithText();
    void longErrorTipInsideTheWindow_data();
    void longErrorTipInsideTheWindow();
    void robotListIdsHaveRoom();
    void robotIdsOnLightBacking();
    void stationToolbarWithoutHole();
    void disabledAddressFieldGreyed();

private:
    // Connects the demo fleet unless it is connected, and waits until the scene shows its
    // robots, map, goal poses and stations. The first function connects it; each other that
    // needs the fleet calls this too, so that each passes alone.
    bool demoFleetShown();
    // Shows the demo fleet's robot that stands still in error with the fleet's `message` and
    // puts the pointer on its job-error icon (m_errorIcon), whose tip it gives; the test has
    // failed where it gives none. The fleet's documents stay held meanwhile, so that the state
    // stays as set here, until cleanup() puts the robot back.
    void hoverJobError(const QString &message, QObject **tip);
    SceneFixture m_scene;
    QPointer<Robot> m_errorRobot;
    QPointer<QQuickItem> m_errorIcon;
    int m_errorRobotState = 0;
};

void TestFirstLook::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
}

void TestFirstLook::cleanup()
{
    if (m_errorRobot) {
        QTest::mouseMove(m_scene.window(), QPoint(300, 100));
        m_errorRobot->setJobErrorMessage(QString());
        m_errorRobot->setSmartRobotState(m_errorRobotState);
        m_scene.fleet()->holdDocuments(false);
        m_errorRobot = nullptr;
        m_errorIcon = nullptr;
    }
    setWindowProperty(m_scene, "popoverMode", 0);
    setWindowProperty(m_scene, Modes, 0);
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
    setWindowProperty(m_scene, "robotToolbarVisible", false);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

bool TestFirstLook::demoFleetShown()
{
    if (!m_scene.fleet()) {
        const QString demo = QFINDTESTDATA("../../simfleet/scenarios/demo.json");
        if (demo.isEmpty()) {
            qWarning("the demo scenario is missing");
            return false;
        }
        zel::simfleet::SimFleet::Options options;
        options.scenarioFile = demo;
        QString error;
        if (!m_scene.connectToFleet(&error, options)) {
            qWarning().noquote() << error;
            return false;
        }
    }
    const zel::simfleet::SimFleet *fleet = m_scene.fleet();
    const int robots = fleet->robotCount();
    const auto shown = [&] {
        if (RobotContainer::instance()->count() != robots
            || m_scene.item(QStringLiteral("mapImage"))->property("status").toInt() != 1 /* Image.Ready */
            || m_scene.item(QStringLiteral("goalPosesPainter"))->property("poseCount").toInt() < 2
            || m_scene.item(QStringLiteral("stationsPainter"))->property("stationCount").toInt() < 2)
            return false;
        // Each robot item once its robot's first pose has placed it (no demo robot stands at
        // the map's origin, where an item without a pose is drawn), and faded in with its id's
        // backing.
        for (int i = 0; i < robots; ++i) {
            const QQuickItem *item = robotItem(m_scene, fleet->robotId(i));
            const QQuickItem *backing = item ? item->findChild<QQuickItem *>(QStringLiteral("robotTextBacking")) : nullptr;
            if (!item || item->position().isNull() || item->opacity() < 1 || !backing || backing->opacity() < 1)
                return false;
        }
        return true;
    };
    return robots >= 2 && QTest::qWaitFor(shown, zel::test::patience(Wait));
}

void TestFirstLook::demoSiteInFirstView()
{
    // The window as it first opens, before anything moved the view.
    QQuickItem *window = m_scene.window()->contentItem();
    QCOMPARE(window->size(), QSizeF(600, 800));
    QVERIFY(demoFleetShown());
    const int robots = m_scene.fleet()->robotCount();
    QQuickItem *mapImage = m_scene.item(QStringLiteral("mapImage"));
    // Take the site where it is now: the robots drive on.
    m_scene.fleet()->holdMotion(true);

    // Above the main toolbar, in the first view: the robots, the goal poses and the stations
    // (a robot's item is centred on its position; one item draws every goal pose, one every
    // station).
    const QRectF view(0, 0, window->width(), window->height() - ToolbarHeight);
    QList<QQuickItem *> items;
    for (int i = 0; i < robots; ++i)
        items << robotItem(m_scene, m_scene.fleet()->robotId(i));
    for (QQuickItem *item : items) {
        const QPointF at = item->mapToScene(QPointF(0, 0));
        QVERIFY2(view.contains(at), qPrintable(item->objectName() + QLatin1Char(' ') + describe(QRectF(at, QSizeF()))));
    }
    for (const QVariant &entry : GoalPoseContainer::instance()->goalPoses()) {
        const auto *pose = entry.value<GoalPose *>();
        const QPointF at = scenetesting::goalPoseInScene(m_scene.window(), pose->id());
        QVERIFY2(view.contains(at), qPrintable(QStringLiteral("goal pose %1 ").arg(pose->id()) + describe(QRectF(at, QSizeF()))));
    }
    const StationsItem *stations = scenetesting::stationsPainter(m_scene.window());
    QVERIFY(stations && stations->stationCount() == StationsContainer::instance()->count());
    for (const StationsItem::Shown &station : stations->shown()) {
        const QPointF at = stations->mapToScene(station.position);
        QVERIFY2(view.contains(at), qPrintable(QStringLiteral("station %1 ").arg(station.id) + describe(QRectF(at, QSizeF()))));
    }
    // The site's map covers the view's middle, where the robots drive.
    const QRectF map = sceneRect(mapImage);
    QVERIFY2(map.contains(view.center()), qPrintable(describe(map)));
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("demo-first-view"));
    m_scene.fleet()->holdMotion(false);
}

void TestFirstLook::toolbarNamesClearOfPicture_data()
{
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<int>("stationId"); // a station of the master's added with this id; 0: none
    QTest::newRow("robot") << "robotToolBar" << "robotLabel" << "currentRobotItem" << "" << 0;
    QTest::newRow("goal pose") << "goalPoseToolBar" << "findRobotLabel" << "currentGoalPoseItem" << "goalPosesPainter"
                               << 0;
    QTest::newRow("station") << "stationToolBar" << "findRobotLabel" << "currentStationItem" << "stationsPainter" << 0;
    QTest::newRow("station of five digits")
        << "stationToolBar" << "findRobotLabel" << "currentStationItem" << "stationsPainter" << 12345;
    QTest::newRow("station of nine digits")
        << "stationToolBar" << "findRobotLabel" << "currentStationItem" << "stationsPainter" << 123456789;
}

void TestFirstLook::toolbarNamesClearOfPicture()
{
    QFETCH(QString, toolbar);
    QFETCH(QString, label);
    QFETCH(QString, selection);
    QFETCH(QString, layer);
    QFETCH(int, stationId);
    QVERIFY(demoFleetShown());
    QQuickItem *selected = nullptr;
    const zel::simfleet::Document stations = m_scene.fleet()->document(QStringLiteral("smartstations"));
    const auto back = qScopeGuard([&] {
        if (stationId)
            m_scene.fleet()->publish(stations);
    });
    if (stationId) {
        // The master's stations and one more, of a long id, beside them.
        QJsonObject document = QJsonDocument::fromJson(stations.json).object();
        QJsonArray entries = document.value(QStringLiteral("DATA")).toArray();
        entries.append(QJsonObject{{"id", stationId}, {"x", 12}, {"y", 9}, {"phi", 0},
                                   {"stationType", "Lathe"}, {"approachLocation", -1}});
        document.insert(QStringLiteral("DATA"), entries);
        zel::simfleet::Document longer = stations;
        longer.json = QJsonDocument(document).toJson(QJsonDocument::Compact);
        QVERIFY(m_scene.fleet()->publish(longer));
        QTRY_VERIFY(StationsContainer::instance()->findStation(stationId));
    }
    if (layer.isEmpty()) {
        selected = robotItem(m_scene, m_scene.fleet()->robotId(0));
        setWindowProperty(m_scene, "robotToolbarVisible", true);
    } else if (layer == QLatin1String("goalPosesPainter")) {
        // Selected as the operator selects one: clicked, in the editor. The demo's charging
        // place, which no path node covers: in the editor a path node lies above the goal poses
        // and takes the click.
        setWindowProperty(m_scene, Modes, PathNetworkEditor);
        const int id = 3;
        QVERIFY(GoalPoseContainer::instance()->findGoalPose(id));
        QTRY_VERIFY(!m_scene.item(layer)->property("pending").toBool());
        scenetesting::clickGoalPose(m_scene.window(), id);
        selected = m_scene.window()->property(selection.toLatin1()).value<QQuickItem *>();
    } else {
        setWindowProperty(m_scene, Modes, PathNetworkEditor);
        const StationsContainer *container = StationsContainer::instance();
        selected = scenetesting::selectStation(m_scene.window(), stationId ? container->findStation(stationId)
                                                                           : container->stationMap().first());
    }
    QVERIFY(selected);
    setWindowProperty(m_scene, selection.toLatin1(), QVariant::fromValue<QObject *>(selected));
    QQuickItem *bar = sceneItem(m_scene, toolbar);
    QTRY_VERIFY(bar->isVisible());
    QQuickItem *name = child(bar, label);
    QVERIFY(name);
    QTRY_VERIFY(!name->property("text").toString().endsWith(QLatin1String("na")));
    // The name as drawn stays within its place, a long one elided.
    QVERIFY2(name->property("paintedWidth").toReal() <= name->width(),
             qPrintable(QStringLiteral("%1 drawn %2 wide in %3").arg(name->property("text").toString())
                            .arg(name->property("paintedWidth").toReal()).arg(name->width())));

    // Where the name is drawn, the button without its name shows only its dark background.
    const QRectF where = sceneRect(name).adjusted(-2, -2, 2, 2);
    name->setVisible(false);
    QImage shot = m_scene.window()->grabWindow();
    name->setVisible(true);
    shot.setDevicePixelRatio(1);
    int light = 0;
    for (int y = qFloor(where.top()); y < qCeil(where.bottom()); ++y) {
        for (int x = qFloor(where.left()); x < qCeil(where.right()); ++x) {
            if (shot.rect().contains(x, y) && shot.pixelColor(x, y).lightness() > 100)
                ++light;
        }
    }
    if (light > 0)
        saveScreenshot(shot, QStringLiteral("name-over-picture-") + toolbar);
    QVERIFY2(light == 0, qPrintable(QStringLiteral("%1 light pixels under %2").arg(light).arg(describe(where))));
    setWindowProperty(m_scene, selection.toLatin1(), QVariant::fromValue<QObject *>(nullptr));
}

void TestFirstLook::settingsPopoverControlsInside()
{
    // Opened as the main toolbar's settings button opens it.
    QQuickItem *window = m_scene.window()->contentItem();
    setWindowProperty(m_scene, "popoverCallerRect",
                      QRectF(0, window->height() - ToolbarHeight, ToolbarHeight, ToolbarHeight));
    setWindowProperty(m_scene, "popoverMode", 1);
    QQuickItem *dialog = sceneItem(m_scene, "settingsDialog");
    QTRY_VERIFY(dialog->isVisible());
    QQuickItem *content = child(dialog, "content");
    QVERIFY(content);

    // The bubble without its arrow.
    const QRectF bubble = sceneRect(dialog).adjusted(0, 0, 0, -dialog->property("arrowh").toReal());
    QList<QQuickItem *> controls;
    for (QQuickItem *item : content->findChildren<QQuickItem *>()) {
        if (!item->objectName().isEmpty() && item->isVisible() && item->width() > 0 && item->height() > 0)
            controls << item;
    }
    QVERIFY(controls.size() >= 10);
    for (QQuickItem *item : controls) {
        const QRectF r = sceneRect(item);
        QVERIFY2(bubble.contains(r), qPrintable(item->objectName() + QLatin1Char(' ') + describe(r) + QStringLiteral(" outside ")
                                                + describe(bubble)));
    }
    // No control lies over another, unless it holds it.
    for (QQuickItem *a : controls) {
        for (QQuickItem *b : controls) {
            if (a == b || a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            QVERIFY2(!sceneRect(a).intersects(sceneRect(b)),
                     qPrintable(a->objectName() + QStringLiteral(" over ") + b->objectName()));
        }
    }
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("settings-popover"));
}

void TestFirstLook::tooltipGoesWhenPopoverOpens_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("popover");
    QTest::newRow("connect") << "connectButton" << "connectDialog";
    QTest::newRow("settings") << "settingsButton" << "settingsDialog";
}

void TestFirstLook::tooltipGoesWhenPopoverOpens()
{
    QFETCH(QString, button);
    QFETCH(QString, popover);
    QQuickItem *toolbarButton = child(sceneItem(m_scene, "mainToolbar"), button);
    QVERIFY(toolbarButton);
    const QPoint over = centreOf(toolbarButton);
    QTest::mouseMove(m_scene.window(), over);
    QTRY_VERIFY(toolbarButton->property("hovered").toBool());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, over);
    QTRY_VERIFY(sceneItem(m_scene, popover)->isVisible());
    // The pointer has not moved, but the popover layer now lies over the button.
    QTRY_VERIFY(!toolbarButton->property("hovered").toBool());
    QTest::mouseMove(m_scene.window(), QPoint(300, 100));
}

void TestFirstLook::hoverJobError(const QString &message, QObject **tip)
{
    *tip = nullptr;
    QVERIFY(demoFleetShown());
    const int id = m_scene.fleet()->robotId(m_scene.fleet()->robotCount() - 1);
    Robot *robot = RobotContainer::instance()->findRobot(id);
    QVERIFY(robot);
    m_scene.fleet()->holdDocuments(true);
    m_errorRobot = robot;
    m_errorRobotState = robot->smartRobotState();
    robot->setSmartRobotState(m_errorRobotState | Robot::SmartRobotState_Error);
    robot->setJobErrorMessage(message);
    QQuickItem *shown = child(robotItem(m_scene, id), QStringLiteral("robotJobError"));
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    // Its left quarter: the timeliness watch, shown whenever the fleet reports a timeliness,
    // overlaps the rest of it and takes the pointer there.
    QTest::mouseMove(m_scene.window(), shown->mapToScene(QPointF(shown->width() / 8, shown->height() / 2)).toPoint());
    QTRY_VERIFY(shown->property("hovered").toBool());
    QObject *found = shown->findChild<QObject *>(QStringLiteral("jobErrorTip"));
    QVERIFY(found);
    m_errorIcon = shown;
    *tip = found;
}

void TestFirstLook::errorTooltipOnlyWithText_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("the fleet's text") << "Blocked by a pallet";
    QTest::newRow("no text") << "";
}

void TestFirstLook::errorTooltipOnlyWithText()
{
    QFETCH(QString, message);
    QObject *tip = nullptr;
    hoverJobError(message, &tip);
    if (!tip)
        return;
    // A tooltip for the fleet's text only: without one it would be an empty box.
    QCOMPARE(tip->property("active").toBool(), !message.isEmpty());
    if (!message.isEmpty()) {
        QObject *shown = tip->property("item").value<QObject *>();
        QVERIFY(shown);
        QCOMPARE(shown->property("text").toString(), message);
    }
    QTest::mouseMove(m_scene.window(), QPoint(300, 100));
    QTRY_VERIFY(!m_errorIcon->property("hovered").toBool());
}

void TestFirstLook::longErrorTipInsideTheWindow_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("1 MB word") << QString(1024 * 1024, QLatin1Char('E')) << "job-error-tip-long-word";
    QTest::newRow("1 MB of words") << QStringLiteral("Blocked by a pallet ").repeated(52429) << "job-error-tip-long-text";
}

// The fleet's job error of any length: the tip shows what the model keeps of it, wholly
// inside the window.
void TestFirstLook::longErrorTipInsideTheWindow()
{
    QFETCH(QString, message);
    QFETCH(QString, screenshot);
    QObject *tip = nullptr;
    hoverJobError(message, &tip);
    if (!tip)
        return;
    QCOMPARE(m_errorRobot->jobErrorMessage().size(), 1024);
    QTRY_VERIFY(tip->property("item").value<QObject *>());
    QObject *popup = tip->property("item").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), Wait);
    auto *label = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(label && label->parentItem());
    QCOMPARE(m_scene.window()->size(), QSize(600, 800));
    const QRectF window(0, 0, 600, 800);
    const QRectF box = sceneRect(label->parentItem());
    QVERIFY2(window.contains(box), qPrintable(describe(box)));
    // The text keeps inside its box: no line runs out of it, no line below it.
    QVERIFY2(label->property("paintedWidth").toReal() <= label->width() + 0.5,
             qPrintable(QString::number(label->property("paintedWidth").toReal())));
    QVERIFY2(label->property("paintedHeight").toReal() <= label->height() + 0.5,
             qPrintable(QString::number(label->property("paintedHeight").toReal())));
    QVERIFY(box.contains(sceneRect(label)));
    saveScreenshot(m_scene.window()->grabWindow(), screenshot);
}

void TestFirstLook::robotListIdsHaveRoom()
{
    QVERIFY(demoFleetShown());
    setWindowProperty(m_scene, "visibleListView", 1);
    QQuickItem *list = sceneItem(m_scene, "robotList");
    QTRY_VERIFY(list->isVisible());
    const int robots = m_scene.fleet()->robotCount();
    QTRY_COMPARE(scenetesting::children(list, QStringLiteral("textItem")).size(), robots);
    for (QQuickItem *text : scenetesting::children(list, QStringLiteral("textItem"))) {
        // The id fits its own box, which touches neither the expand icon nor the lamp.
        const QString shown = text->property("text").toString();
        QVERIFY2(text->property("contentWidth").toReal() <= text->width(), qPrintable(shown));
        const QRectF box = sceneRect(text);
        const QList<QQuickItem *> row = text->parentItem()->childItems();
        const int at = row.indexOf(text);
        QVERIFY(at > 0 && at + 1 < row.size());
        QVERIFY2(sceneRect(row.at(at - 1)).right() < box.left(), qPrintable(shown));
        QVERIFY2(box.right() < sceneRect(row.at(at + 1)).left(), qPrintable(shown));
    }
    setWindowProperty(m_scene, "visibleListView", 0);
}

void TestFirstLook::robotIdsOnLightBacking()
{
    QVERIFY(demoFleetShown());
    m_scene.fleet()->holdMotion(true);
    // Every robot of the demo (each in its own colour): without its black id, the id's box
    // shows a light backing, not the robot's dark top view.
    for (int i = 0; i < m_scene.fleet()->robotCount(); ++i) {
        QQuickItem *robot = robotItem(m_scene, m_scene.fleet()->robotId(i));
        QVERIFY(robot);
        QQuickItem *id = child(robot, QStringLiteral("robotText"));
        QVERIFY(id && !id->property("text").toString().isEmpty());
        const QRectF box = sceneRect(id);
        id->setOpacity(0);
        QImage shot = m_scene.window()->grabWindow();
        id->setOpacity(1);
        shot.setDevicePixelRatio(1);
        int light = 0, all = 0;
        for (int y = qCeil(box.top()); y < qFloor(box.bottom()); ++y) {
            for (int x = qCeil(box.left()); x < qFloor(box.right()); ++x, ++all) {
                if (shot.pixelColor(x, y).lightness() >= 200)
                    ++light;
            }
        }
        QVERIFY2(all > 0 && light >= all * 9 / 10,
                 qPrintable(QStringLiteral("robot %1: %2 of %3 pixels light").arg(robot->property("robotData").value<QObject *>()->property("id").toInt()).arg(light).arg(all)));
    }
    m_scene.fleet()->holdMotion(false);
}

// Pixels of the shot within the rectangle that are at least this light.
static int lightPixels(const QImage &shot, const QRectF &r, int lightness, int *all)
{
    int light = 0;
    *all = 0;
    for (int y = qCeil(r.top()); y < qFloor(r.bottom()); ++y) {
        for (int x = qCeil(r.left()); x < qFloor(r.right()); ++x, ++*all) {
            if (shot.pixelColor(x, y).lightness() >= lightness)
                ++light;
        }
    }
    return light;
}

void TestFirstLook::stationToolbarWithoutHole()
{
    QVERIFY(demoFleetShown());
    setWindowProperty(m_scene, Modes, PathNetworkEditor);
    QVERIFY(scenetesting::selectStation(m_scene.window(), StationsContainer::instance()->stationMap().first()));
    QQuickItem *bar = sceneItem(m_scene, "stationToolBar");
    QTRY_VERIFY(bar->isVisible());
    // The cell beside the remove button is the toolbar's black, not the map below.
    QQuickItem *remove = child(bar, QStringLiteral("removeItemButton"));
    QVERIFY(remove);
    const QRectF beside = sceneRect(remove).translated(remove->width(), 0).adjusted(2, 2, -2, -2);
    QImage shot = m_scene.window()->grabWindow();
    shot.setDevicePixelRatio(1);
    int all = 0;
    const int light = lightPixels(shot, beside, 40, &all);
    QVERIFY2(all > 0 && light == 0, qPrintable(QStringLiteral("%1 of %2 pixels show through").arg(light).arg(all)));
}

void TestFirstLook::disabledAddressFieldGreyed()
{
    // Connected, the address cannot be changed, and the field must not look as if it could.
    QVERIFY(demoFleetShown());
    QCOMPARE(MyCom::instance()->connectionStatus(), int(MyCom::Connected));
    setWindowProperty(m_scene, "popoverCallerRect", QRectF(450, 725, 75, 75));
    setWindowProperty(m_scene, "popoverMode", 2);
    QQuickItem *dialog = sceneItem(m_scene, "connectDialog");
    QTRY_VERIFY(dialog->isVisible());
    QQuickItem *field = child(dialog, QStringLiteral("addressField"));
    QVERIFY(field && !field->isEnabled());
    // The field's right end, past its text.
    const QRectF r = sceneRect(field);
    const QRectF end(r.right() - 8, r.top() + 4, 5, r.height() - 8);
    QImage shot = m_scene.window()->grabWindow();
    shot.setDevicePixelRatio(1);
    int all = 0;
    const int white = lightPixels(shot, end, 230, &all);
    QVERIFY2(all > 0 && white == 0, qPrintable(QStringLiteral("%1 of %2 pixels white").arg(white).arg(all)));
}

SCENE_TEST_MAIN(TestFirstLook)
#include "tst_firstlook.moc"
