#pragma once

// What the tests of the toolbars, popovers, lists and stand-alone documents share: a robot
// item that stands for the map's robot items, clicks on items of the window, the message
// boxes made at run time, and the main window's properties.

#include "tests/qml/mainwindowtesting.h"
#include "tests/qml/scenetesting.h"

#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/testtiming.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

namespace scenetesting {

// A robot item with the interface the toolbars and dialogs use, bound to a robot of the
// registry (or to any object with an `id`), placed on the map view.
inline QQuickItem *makeRobotItem(SceneFixture &scene, QObject *robotData)
{
    static const QByteArray document = R"(
import QtQuick 2.15
Item {
    objectName: "robot"
    property var robotData: null
    property real tx: -width / 2
    property real ty: -height / 2
    property bool showLamp: false
    property bool showNavigationPlan: false
    property bool poseManipulationEnabled: false
    x: 300
    y: 300
    width: 45
    height: 45
    function id() { return robotData ? robotData.id : -1 }
    function scanEnabled() { return robotData ? robotData.scanEnabled : false }
    function setScanEnabled(show) { if (robotData) robotData.scanEnabled = show }
    function showImage0() { return robotData ? robotData.showImage0 : false }
    function setShowImage0(show) { if (robotData) robotData.showImage0 = show }
    function isCostMapEnabled() { return robotData ? robotData.costMapEnabled : false }
    function poseManipulationRejected() { poseManipulationEnabled = false }
    function poseManipulationAccepted() { poseManipulationEnabled = false }
}
)";
    QQmlEngine *engine = scene.console()->engine();
    QQmlComponent component(engine);
    component.setData(document, QUrl(QStringLiteral("qrc:/tests/RobotItem.qml")));
    QQuickItem *map = scene.window()->findChild<QQuickItem *>(QStringLiteral("rootItem"));
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine->rootContext()));
    if (!item)
        return nullptr;
    item->setProperty("robotData", QVariant::fromValue(robotData));
    item->setParentItem(map);
    item->setParent(map);
    component.completeCreate();
    return item;
}

// An object made from a document's text in the main window's context; the caller owns it.
inline QObject *makeObject(SceneFixture &scene, const QByteArray &document)
{
    QQmlEngine *engine = scene.console()->engine();
    QQmlComponent component(engine);
    component.setData(document, QUrl(QStringLiteral("qrc:/tests/Object.qml")));
    QObject *object = component.create(engine->contextForObject(scene.window()));
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

// A robot with the properties the robot toolbar reads, for ids the fleet does not have.
inline QObject *makeRobotData(SceneFixture &scene, int robotId)
{
    QObject *robot = makeObject(scene, "import QtQuick 2.15\n"
                                       "QtObject { property int id; property bool scanEnabled; property bool showImage0;"
                                       " property bool costMapEnabled; property bool centerViewOnRobot }");
    if (robot)
        robot->setProperty("id", robotId);
    return robot;
}

// The display preferences the documents use: the registered instance, whose change signals
// the documents follow.
template<typename T>
T *singleton(SceneFixture &scene, const char *module, const char *type)
{
    QScopedPointer<QObject> holder(makeObject(scene, QByteArray("import QtQuick 2.15\nimport ") + module
                                                         + " 1.0\nQtObject { property var instance: " + type + " }"));
    return holder ? qobject_cast<T *>(holder->property("instance").value<QObject *>()) : nullptr;
}

// The map's item of a robot of the registry, once the map has made it; a stand-in bound to
// the robot while the map makes none. Null (and a failed check) when neither comes.
inline QQuickItem *robotItemOf(SceneFixture &scene, int robotId)
{
    QQuickItem *found = nullptr;
    const auto made = [&] { return (found = robotItem(scene, robotId)) != nullptr; };
    if (made() || QTest::qWaitFor(made, zel::test::patience(2000)))
        return found;
    return makeRobotItem(scene, RobotContainer::instance()->findRobot(robotId));
}

inline void setWindowProperty(SceneFixture &scene, const char *name, const QVariant &value)
{
    QVERIFY2(scene.window()->setProperty(name, value), name);
}

inline QVariant windowProperty(SceneFixture &scene, const char *name)
{
    return scene.window()->property(name);
}

inline QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A click in the middle of the item, which must be shown.
inline void click(SceneFixture &scene, QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
    click(scene.window(), item);
}

// A press on a control held until its mouse area reports a long press, then released: the
// release of a long press is no click.
inline void longPress(SceneFixture &scene, QQuickItem *item)
{
    // The control's own mouse area, one of its children.
    QObject *area = nullptr;
    for (QObject *c : item->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!area && c->inherits("QQuickMouseArea"))
            area = c;
    }
    QVERIFY(area);
    QSignalSpy held(area, SIGNAL(pressAndHold(QQuickMouseEvent *)));
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(scene.window(), Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(held.wait(Wait));
    QTest::mouseRelease(scene.window(), Qt::LeftButton, Qt::NoModifier, centre);
}

// The descendants of the item with this object name, in the item tree (where list entries
// live) and among the item's objects.
inline QList<QQuickItem *> children(QQuickItem *item, const QString &objectName)
{
    QList<QQuickItem *> found;
    if (!item)
        return found;
    for (QQuickItem *c : item->childItems()) {
        if (c->objectName() == objectName)
            found << c;
        found << children(c, objectName);
    }
    for (QQuickItem *c : item->findChildren<QQuickItem *>(objectName)) {
        if (!found.contains(c))
            found << c;
    }
    return found;
}

// The first descendant of the item with this object name, or nullptr.
inline QQuickItem *child(QQuickItem *item, const QString &objectName)
{
    return children(item, objectName).value(0);
}

// An item of the main window by object name. The window's own items are children of the
// window object, items made at run time children of its content item.
inline QQuickItem *sceneItem(SceneFixture &scene, const QString &objectName)
{
    if (QQuickItem *item = scene.window()->findChild<QQuickItem *>(objectName))
        return item;
    return child(scene.window()->contentItem(), objectName);
}

// The message boxes open now, the latest last.
inline QList<QQuickItem *> messageBoxes(SceneFixture &scene)
{
    return children(scene.window()->contentItem(), QStringLiteral("messageBox"));
}

inline QQuickItem *latestMessageBox(SceneFixture &scene)
{
    const QList<QQuickItem *> boxes = messageBoxes(scene);
    return boxes.isEmpty() ? nullptr : boxes.last();
}

// The text of the one notice box; empty while none is open. Notices never stack boxes.
inline QString shownNotice(SceneFixture &scene)
{
    const QList<QQuickItem *> boxes = messageBoxes(scene);
    if (boxes.isEmpty())
        return QString();
    [&] { QCOMPARE(boxes.size(), 1); }();
    return child(boxes.first(), QStringLiteral("message"))->property("text").toString();
}

// Closes every notice box, as its button does, and waits until they are gone.
inline void closeNotices(SceneFixture &scene)
{
    for (QQuickItem *box : messageBoxes(scene))
        QMetaObject::invokeMethod(box, "finish", Q_ARG(QVariant, QVariant()));
    QTRY_VERIFY(messageBoxes(scene).isEmpty());
}

// Connects to the simulated fleet and waits until every robot is in the registry.
inline bool startWithFleet(SceneFixture &scene, QString *error)
{
    if (!scene.start()) {
        *error = QStringLiteral("the main window did not load");
        return false;
    }
    if (!scene.connectToFleet(error))
        return false;
    const int robots = scene.fleet()->robotCount();
    if (!QTest::qWaitFor([robots] { return RobotContainer::instance()->count() == robots; }, Wait)) {
        *error = QStringLiteral("the robots did not arrive");
        return false;
    }
    return true;
}

inline bool waitForFleetCommand(SceneFixture &scene, const QString &command)
{
    return QTest::qWaitFor([&] { return fleetCommands(scene).contains(command); }, Wait);
}

} // namespace scenetesting
