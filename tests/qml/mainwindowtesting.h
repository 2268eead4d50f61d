#pragma once

// What the main window's tests share: clicks on items, expressions evaluated in a document's
// own scope, and what reached the simulated fleet master.

#include "tests/qml/scenetesting.h"

#include "srcs/base/fleetcommand.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/items/stationsitem.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>

#include <algorithm>

namespace scenetesting {

// Evaluates a QML expression with the item as its scope: the ids and imports of the document
// that made the item, and the item's own properties (attached ones included).
inline QVariant evaluate(QObject *scope, const QString &expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant value = e.evaluate();
    if (e.hasError())
        qWarning().noquote() << "expression failed:" << expression << e.error().toString();
    return value;
}

// A press and release on the middle of the item, as the operator clicks. The middle must lie
// in the window: the test framework delivers a click outside it all the same (and only warns),
// where no operator can click.
inline void click(QQuickWindow *window, const QQuickItem *item)
{
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QVERIFY2(QRect(QPoint(0, 0), window->size()).contains(centre),
             qPrintable(QStringLiteral("%1 at %2, %3 lies outside the window of %4 x %5")
                            .arg(item->objectName()).arg(centre.x()).arg(centre.y())
                            .arg(window->width()).arg(window->height())));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
}

// A press and release on a point of the window's scene, which must lie in the window.
inline void clickAt(QQuickWindow *window, const QPointF &scenePoint, const QString &what)
{
    const QPoint at = scenePoint.toPoint();
    QVERIFY2(QRect(QPoint(0, 0), window->size()).contains(at),
             qPrintable(QStringLiteral("%1 at %2, %3 lies outside the window of %4 x %5")
                            .arg(what).arg(at.x()).arg(at.y()).arg(window->width()).arg(window->height())));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

// Where the window shows the middle of a goal pose (one item draws them all); null when the
// goal pose is unknown.
inline QPointF goalPoseInScene(QQuickWindow *window, int id)
{
    const QQuickItem *painter = window->findChild<QQuickItem *>(QStringLiteral("goalPosesPainter"));
    const GoalPose *pose = GoalPoseContainer::instance() ? GoalPoseContainer::instance()->findGoalPose(id) : nullptr;
    if (!painter || !pose)
        return QPointF();
    return painter->mapToScene(QPointF(100 * pose->x(), -100 * pose->y()));
}

// An item the operator handles of a goal pose, as the map view makes one for the goal pose
// clicked (selected: with the selection marker), for a test to select it.
inline QQuickItem *goalPoseHandle(QQuickWindow *window, GoalPose *pose, bool selected = true)
{
    QObject *map = window->findChild<QObject *>(QStringLiteral("rootItem"));
    QVariant handle;
    if (!map || !QMetaObject::invokeMethod(map, "goalPoseHandle", Q_RETURN_ARG(QVariant, handle),
                                           Q_ARG(QVariant, QVariant::fromValue<QObject *>(pose)), Q_ARG(QVariant, selected)))
        return nullptr;
    return qobject_cast<QQuickItem *>(handle.value<QObject *>());
}

// A click on the middle of a goal pose, as the operator clicks one.
inline void clickGoalPose(QQuickWindow *window, int id)
{
    clickAt(window, goalPoseInScene(window, id), QStringLiteral("goal pose %1").arg(id));
}

// The stations' drawing item.
inline StationsItem *stationsPainter(QQuickWindow *window)
{
    return window->findChild<StationsItem *>(QStringLiteral("stationsPainter"));
}

// The station of that id as the stations' drawing item last drew it; false when it drew none.
inline bool drawnStation(QQuickWindow *window, int id, StationsItem::Shown *shown = nullptr)
{
    const StationsItem *painter = stationsPainter(window);
    if (!painter)
        return false;
    for (const StationsItem::Shown &station : painter->shown()) {
        if (station.id == id) {
            if (shown)
                *shown = station;
            return true;
        }
    }
    return false;
}

// Where the window shows the middle of a station's drawing; null when it is not drawn.
inline QPointF stationInScene(QQuickWindow *window, int id)
{
    StationsItem::Shown station;
    if (!drawnStation(window, id, &station))
        return QPointF();
    return stationsPainter(window)->mapToScene(station.labelAt);
}

// A click on the middle of a station's drawing, as the operator clicks one.
inline void clickStation(QQuickWindow *window, int id)
{
    clickAt(window, stationInScene(window, id), QStringLiteral("station %1").arg(id));
}

// Selects the station as a click on it does.
inline QQuickItem *selectStation(QQuickWindow *window, QObject *station)
{
    QObject *map = window->findChild<QObject *>(QStringLiteral("rootItem"));
    if (!map || !QMetaObject::invokeMethod(map, "selectStation", Q_ARG(QVariant, QVariant::fromValue(station))))
        return nullptr;
    return window->property("currentStationItem").value<QQuickItem *>();
}

// What reached the fleet master since its frames were last cleared: the fleet text commands
// by their first word, in the order sent ("fleetcom_request AbortMapping"), then the documents
// by their topic, sorted ("pathnetwork_edited"). Each topic keeps its order on the way, topics
// do not: a marker command sent last makes sure that every command before it has arrived, and
// a test waits for the documents it expects before it asks. Each call waits for a marker of its
// own and passes over the others: a call that stopped at an earlier call's marker left its own on
// the way, and one that arrives after the frames were cleared comes before the commands sent
// after the clearing.
inline QStringList sentToMaster(zel::simfleet::SimFleet *fleet)
{
    const QString commands = QStringLiteral("fleetcom_request");
    const QString markerWord = QStringLiteral("SceneTestMarker");
    static int calls = 0;
    const QString marker = markerWord + QLatin1Char(' ') + QString::number(++calls);
    const auto markerArrived = [&] {
        const QList<zel::simfleet::ClientFrame> frames = fleet->frames(commands);
        return std::any_of(frames.cbegin(), frames.cend(),
                           [&](const zel::simfleet::ClientFrame &frame) { return frame.text == marker; });
    };
    if (!FleetCommand::send(marker) || !QTest::qWaitFor(markerArrived, Wait))
        return {QStringLiteral("(no marker)")};
    QStringList sent;
    for (const zel::simfleet::ClientFrame &frame : fleet->frames(commands)) {
        if (frame.text == marker)
            break;
        const QString word = frame.text.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
        if (word != markerWord)
            sent << commands + QLatin1Char(' ') + word;
    }
    QStringList documents;
    for (const char *topic : {"pathnetwork_edited", "mapPlannerEdited", "mapDir_request"}) {
        for (int i = fleet->frames(QLatin1String(topic)).size(); i > 0; --i)
            documents << QLatin1String(topic);
    }
    documents.sort();
    return sent + documents;
}

} // namespace scenetesting
