// The site's items on the map with documents of a real site's size: a locations, stations,
// path-status layout or drawing document makes no item in its own turn, and the passes after
// it make each object's item once, however many objects it announces one by one; objects that
// come or go meanwhile get an item or none. Goal poses share their pictures: only a charging
// place makes the charging picture, and every marker shows its group's frame of one clock.
// Status points show the colour of each status document's status, and hold their ids only
// while the setting shows them.

#include "tests/qml/dialogtesting.h"

#include "simfleet/fleetmaster.h"

#include "srcs/app/appsettings.h"
#include "srcs/base/pose.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/items/goalposesitem.h"
#include "srcs/site/pathstatus.h"
#include "srcs/items/pathstatusitem.h"
#include "srcs/items/stationsitem.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>

using namespace scenetesting;

namespace {

enum { Normal = 0, GoalPoseSelection = 1, EditPathNetwork = 5 };

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<int> idsFrom(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// Goal poses with the ids given, a metre and a half apart on rows of 40.
QByteArray locationsOf(const QList<int> &ids, const std::function<QString(int)> &type = {})
{
    QJsonArray entries;
    for (const int id : ids) {
        entries << QJsonObject{{"id", id},
                               {"x", 1.5 * (id % 40)},
                               {"y", 1.5 * (id / 40)},
                               {"phi", double(id % 360)},
                               {"type", type ? type(id) : QStringLiteral("pose")}};
    }
    return compact({{"DATA", entries}});
}

// Goal poses with the ids from `first` to `last`.
QByteArray locations(int first, int last, const std::function<QString(int)> &type = {})
{
    return locationsOf(idsFrom(first, last), type);
}

// Stations with the ids given, each approached from the goal pose of `approach`.
QByteArray stationsOf(const QList<int> &ids, const std::function<int(int)> &approach)
{
    QJsonArray entries;
    for (const int id : ids) {
        entries << QJsonObject{{"id", id},     {"x", 2.0 * id},  {"y", -3.0},
                               {"phi", 0.0},   {"stationType", "Conveyor"},
                               {"approachLocation", approach(id)}};
    }
    return compact({{"DATA", entries}});
}

// Stations with the ids from 1 to `count`.
QByteArray stations(int count, const std::function<int(int)> &approach)
{
    return stationsOf(idsFrom(1, count), approach);
}

// The connections of an object's signal (as SIGNAL() names it). QObject tells them only to its
// own kind; a pointer to that member, taken through a kind of it, reads them of any object.
int receiversOf(const QObject *object, const char *signal)
{
    struct Peek : QObject
    {
        static int of(const QObject *object, const char *signal) { return (object->*(&Peek::receivers))(signal); }
    };
    return Peek::of(object, signal);
}

// Path-status points with the ids from `first` to `last`.
QByteArray layout(int first, int last)
{
    QJsonArray entries;
    for (int id = first; id <= last; ++id)
        entries << QJsonObject{{"id", id}, {"x", 0.5 * (id % 60)}, {"y", -0.5 * (id / 60)}, {"path", 1 + id / 20}, {"pose", 0}};
    return compact({{"DATA", entries}});
}

// Lines of the fleet master's drawing document, keyed "line-0" on.
QByteArray lines(int count)
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i) {
        entries << QJsonObject{{"key", QStringLiteral("line-%1").arg(i)},
                               {"x0", 0.1 * i}, {"y0", 0.0}, {"x1", 0.1 * i}, {"y1", 1.0},
                               {"width", 0.05}, {"color", "blue"}, {"cs", "map"}};
    }
    return compact({{"lines", entries}});
}

void setLayout(const QByteArray &document)
{
    PathStatus::instance()->setLayout(document);
}

// The statuses of the points with the ids from `first` to `last`, each `status(id)`.
void setStatuses(int first, int last, const std::function<int(int)> &status)
{
    QJsonArray entries;
    for (int id = first; id <= last; ++id)
        entries << QJsonObject{{"id", id}, {"sts", status(id)}, {"rId", status(id) > 0 ? 1 : 0}};
    const QByteArray document = compact({{"STATUS", entries}});
    PathStatus::instance()->setStatus(document);
}

// The colours of the statuses 0 to 3.
const QStringList StatusColours{QStringLiteral("lightgrey"), QStringLiteral("red"), QStringLiteral("green"),
                                QStringLiteral("yellow")};

// The colour a status point is drawn in.
QString pictureColour(const PathStatusItem::Shown &point)
{
    return PathStatusItem::colourName(point.colour);
}

// The item shows a part of that name. A part that went may still wait for its deletion, hidden.
bool shown(const QQuickItem *item, const char *part)
{
    const auto parts = item->findChildren<QQuickItem *>(QLatin1String(part));
    return std::any_of(parts.begin(), parts.end(), [](const QQuickItem *found) { return found->isVisible(); });
}

// Runs the event loop a turn at a time until the condition holds; false after the patience.
bool turnUntil(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > Wait)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Until two frames drawn one after the other leave every item's opacity as the frame before
// them did (the first step of a fade may leave it where it was). While an item fades (the
// settings' check marks do as the settings change), the window hands a frame over at each step
// of the fade, drawn or not, and the GUI thread waits for the frame before.
bool sceneStill(QQuickWindow *window)
{
    const auto opacities = [window] {
        QVector<qreal> all;
        const std::function<void(const QQuickItem *)> walk = [&](const QQuickItem *item) {
            all << item->opacity();
            for (const QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return all;
    };
    QVector<qreal> before = opacities();
    for (int still = 0; still < 2;) {
        if (!waitForFrameShown(window))
            return false;
        const QVector<qreal> after = opacities();
        still = after == before ? still + 1 : 0;
        before = after;
    }
    return true;
}

} // namespace

// Records the frames the goal poses' markers and charging symbols show, as the item that draws
// them builds each frame, with the animation clock's tick it came on.
class FrameRecorder : public QObject
{
public:
    struct Picture
    {
        QString name;
        int number = 0; // its goal pose's id, which makes its group
        bool charging = false;
        int frameCount = 0;
        // The frame shown when the recording began, then each frame as it came, by their index
        // in the strip (-1: no frame of it), with the tick it came on.
        QVector<QPair<int, int>> shown;

        int changes() const { return shown.size() - 1; }
        // From the first change seen to the last.
        double meanTicksPerFrame() const
        {
            return changes() < 2 ? 0 : double(shown.last().first - shown.at(1).first) / (changes() - 1);
        }
    };

    explicit FrameRecorder(GoalPosesItem *painter) : m_painter(painter)
    {
        connect(painter, &QuadBatchItem::pendingChanged, this, [this] {
            if (!m_painter->pending())
                record();
        });
    }
    // Records the frames of a goal pose's marker, or of its charging symbol.
    void watch(int id, bool charging)
    {
        Picture p;
        p.name = QStringLiteral("%1 of goal pose %2").arg(charging ? "charging symbol" : "marker").arg(id);
        p.number = id;
        p.charging = charging;
        p.frameCount = charging ? GoalPosesItem::ChargingFrames : GoalPosesItem::MarkerFrames;
        m_pictures << p;
    }
    // Begins the recording anew at the frames shown now.
    void restart()
    {
        for (Picture &p : m_pictures)
            p.shown = {{m_painter->tick(), frameIndex(p)}};
    }

    const QVector<Picture> &pictures() const { return m_pictures; }
    bool allShowFrame(int index) const
    {
        return std::all_of(m_pictures.cbegin(), m_pictures.cend(), [&](const Picture &p) { return frameIndex(p) == index; });
    }
    int fewestChanges() const
    {
        int fewest = INT_MAX;
        for (const Picture &p : m_pictures)
            fewest = std::min(fewest, p.changes());
        return fewest;
    }
    // Each picture showed the next frame of its strip at every change, looping; the first that
    // did not in the error string.
    bool framesInOrder()
    {
        for (const Picture &p : qAsConst(m_pictures)) {
            for (int i = 1; i < p.shown.size(); ++i) {
                if (p.shown.at(i).second != (p.shown.at(i - 1).second + 1) % p.frameCount) {
                    m_error = QStringLiteral("%1 went from frame %2 to %3").arg(p.name).arg(p.shown.at(i - 1).second).arg(p.shown.at(i).second);
                    return false;
                }
            }
        }
        return true;
    }
    QString errorString() const { return m_error; }
    // On average, the ticks from a change of the group's pictures to the next change of the
    // next group's.
    double ticksFromGroup(int group, int groups) const
    {
        QVector<int> next;
        for (const Picture &p : m_pictures) {
            if (p.number % groups == (group + 1) % groups) {
                for (int i = 1; i < p.shown.size(); ++i)
                    next << p.shown.at(i).first;
            }
        }
        int sum = 0;
        int count = 0;
        for (const Picture &p : m_pictures) {
            if (p.number % groups != group)
                continue;
            for (int i = 1; i < p.shown.size(); ++i) {
                int after = INT_MAX;
                for (int tick : qAsConst(next)) {
                    if (tick > p.shown.at(i).first)
                        after = std::min(after, tick);
                }
                if (after != INT_MAX) {
                    sum += after - p.shown.at(i).first;
                    ++count;
                }
            }
        }
        return count ? double(sum) / count : 0;
    }

private:
    void record()
    {
        for (Picture &p : m_pictures) {
            const int frame = frameIndex(p);
            if (!p.shown.isEmpty() && p.shown.last().second != frame)
                p.shown << qMakePair(m_painter->tick(), frame);
        }
    }
    // The frame the picture shows as last built, -1 when none of it is drawn.
    int frameIndex(const Picture &p) const
    {
        for (const GoalPosesItem::Shown &shown : m_painter->shown()) {
            if (shown.id != p.number)
                continue;
            if (p.charging)
                return shown.symbol == GoalPosesItem::Charging ? shown.chargingFrame : -1;
            return shown.markerFrame;
        }
        return -1;
    }

    GoalPosesItem *m_painter;
    QVector<Picture> m_pictures;
    QString m_error;
};

// Holds the window's render thread at the start of the next frame it draws, until let go. The
// GUI thread meanwhile must not come to hand the window another frame: that waits until the
// render thread has drawn this one, and the window answers nothing meanwhile. Should it come
// (the window's polish runs while the frame is held), the render thread lets itself go and
// tells so, and nothing hangs.
class RenderHold : public QObject
{
public:
    explicit RenderHold(QQuickWindow *window)
    {
        connect(window, &QQuickWindow::beforeRendering, this, [this] {
            if (!m_armed.exchange(false))
                return;
            if (QThread::currentThread() == qApp->thread()) {
                m_gui = true;
                return;
            }
            m_holding = true;
            while (!m_go.tryAcquire(1, 1)) {
                if (m_polished) {
                    m_waited = true;
                    break;
                }
            }
            m_holding = false;
        }, Qt::DirectConnection);
        // After the window's polish, on its way to hand the frame over.
        connect(window, &QQuickWindow::afterAnimating, this, [this] {
            if (m_holding)
                m_polished = true;
        }, Qt::DirectConnection);
    }
    ~RenderHold() override
    {
        letGo();
        while (m_holding)
            QThread::yieldCurrentThread();
    }

    // Holds the frame that draws what a build of `item` (as it emits `built`) built: a frame
    // the window drew before may still be on its way.
    template <typename Item>
    void holdFrameOf(Item *item, void (Item::*built)())
    {
        m_arming = connect(item, built, this, [this] {
            disconnect(m_arming);
            m_armed = true;
        });
    }
    // The render thread is held, or let itself go as the GUI thread came to hand it a frame.
    bool held() const { return m_holding || m_waited || m_gui; }
    // The window draws its frames on the GUI thread: there is nothing to hold.
    bool onGuiThread() const { return m_gui; }
    // Until the window's frame asked for last would have been handed over: a timer that runs
    // out after it. The GUI thread stands still if it waits for the held frame; the render
    // thread then lets itself go.
    bool windowHadItsTurn()
    {
        m_turned = false;
        QTimer::singleShot(20, Qt::PreciseTimer, this, [this] { m_turned = true; });
        return QTest::qWaitFor([this] { return m_turned; }, Wait);
    }
    void letGo() { m_go.release(); }
    // The GUI thread came to hand the window a frame while one was held.
    bool waited() const { return m_waited; }

private:
    QMetaObject::Connection m_arming;
    QSemaphore m_go;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_polished{false};
    std::atomic<bool> m_waited{false};
    std::atomic<bool> m_gui{false};
    bool m_turned = false;
};

class TestSceneSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void goalPosesDrawnAsTheyComeAndGo();
    void replacedGoalPosesDrawnAndClicked();
    void onlyChargingPlacesShowTheChargingPicture();
    void markersShowTheirGroupsFrame();
    void markerKeepsItsColoursZoomedOut_data();
    void markerKeepsItsColoursZoomedOut();
    void selectionAndManipulatorOfTheSelectedGoalPose();
    void stationsDrawnAndClicked_data();
    void stationsDrawnAndClicked();
    void stationClickedInTheModesThatTakeIt_data();
    void stationClickedInTheModesThatTakeIt();
    void nearObjectsTakeClicksWhateverLiesFar_data();
    void nearObjectsTakeClicksWhateverLiesFar();
    void selectionAndManipulatorOfTheSelectedStation();
    void selectedStationsMarkerLiesBetweenPicturesAndIds();
    void dockingLinesFollowTheirGoalPoses();
    void windowAnswersWhileAFrameIsDrawn_data();
    void windowAnswersWhileAFrameIsDrawn();
    void stationFindsADockingPoseOfALaterDocument();
    void stationsGoneAtOnceExplodeAFew();
    void objectsOfLaterDocumentsWatchedOnce_data();
    void objectsOfLaterDocumentsWatchedOnce();
    void statusPointItemsAfterTheLayoutsTurn();
    void statusPointsShowTheirStatus_data();
    void statusPointsShowTheirStatus();
    void statusPointsTakeALaterDocumentMidway();
    void statusPointIdsFollowTheSetting();
    void replacingLayout_data();
    void replacingLayout();
    void drawingItemsAfterTheDocumentsTurn();

private:
    QQuickItem *map() const { return m_scene.item(QStringLiteral("rootItem")); }
    // The map's scale and translation, for a screenshot of the goal poses.
    void showAt(double scale, int x, int y)
    {
        QQuickItem *content = m_scene.item(QStringLiteral("content"));
        content->setProperty("scaleFactor", scale);
        content->setProperty("xtrans", x);
        content->setProperty("ytrans", y);
    }
    QObject *slices(QQuickItem *owner, const char *name) const
    {
        return owner ? owner->findChild<QObject *>(QLatin1String(name)) : nullptr;
    }
    // The items of a layer bound to an object (through `property`), as the number of items
    // for each object id.
    QMap<int, int> boundIds(const char *layer, const char *objectName, const char *property) const;
    GoalPosesItem *goalPosesPainter() const;
    // The goal poses the next frame draws, by id.
    QMap<int, GoalPosesItem::Shown> goalPoses() const;
    StationsItem *stationsPainter() const { return scenetesting::stationsPainter(m_scene.window()); }
    // The stations the next frame draws, by id.
    QMap<int, StationsItem::Shown> drawnStations() const;
    // The status points' items by the id of their point.
    PathStatusItem *statusPainter() const;
    QMap<int, PathStatusItem::Shown> statusPoints() const;
    int drawingItems() const;
    // The layers have made every item they are to make.
    bool settled() const;

    SceneFixture m_scene;
};

void TestSceneSite::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    // Stations are read once station types are known.
    MasterRestClient::instance()->takeCatalogue(
        R"({"station-types":[{"type-name":"Conveyor","number-of-belts":2},{"type-name":"Lathe"}]})");
    QTRY_VERIFY_WITH_TIMEOUT(!MasterRestClient::instance()->stationTypes().toList().isEmpty(), Wait);
}

void TestSceneSite::init()
{
    setWindowProperty(m_scene, "userInteractionMode", Normal);
    setWindowProperty(m_scene, "pathStatusNodeIdNumberVisible", false);
    // Documents that differ from any before, so that each is read.
    static int round = 0;
    ++round;
    GoalPoseContainer::instance()->load(QStringLiteral("{\"DATA\":[], \"round\":%1}").arg(round).toUtf8());
    StationsContainer::instance()->load(QStringLiteral("{\"DATA\":[], \"round\":%1}").arg(round).toUtf8());
    setLayout("{\"DATA\":[]}");
    DebugObjects::instance()->reset();
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().isEmpty()
                                 && drawnStations().isEmpty() && stationsPainter()->explosionCount() == 0
                                 && statusPoints().isEmpty()
                                 && drawingItems() == 0,
                             Wait);
}

void TestSceneSite::cleanup()
{
    m_scene.console()->object<AppSettings>()->setAnimationsEnabled(false);
    m_scene.console()->object<AppSettings>()->setRotateMap(false);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

QMap<int, int> TestSceneSite::boundIds(const char *layer, const char *objectName, const char *property) const
{
    QMap<int, int> ids;
    const QQuickItem *parent = m_scene.item(QLatin1String(layer));
    if (!parent)
        return ids;
    // The status points lie in an item of their layout's.
    for (const QQuickItem *child : parent->findChildren<QQuickItem *>(QLatin1String(objectName))) {
        const QObject *object = child->property(property).value<QObject *>();
        if (object)
            ++ids[object->property("id").toInt()];
    }
    return ids;
}

GoalPosesItem *TestSceneSite::goalPosesPainter() const
{
    return m_scene.window()->findChild<GoalPosesItem *>(QStringLiteral("goalPosesPainter"));
}

QMap<int, GoalPosesItem::Shown> TestSceneSite::goalPoses() const
{
    QMap<int, GoalPosesItem::Shown> poses;
    for (const GoalPosesItem::Shown &pose : goalPosesPainter()->shown())
        poses.insert(pose.id, pose);
    return poses;
}

QMap<int, StationsItem::Shown> TestSceneSite::drawnStations() const
{
    QMap<int, StationsItem::Shown> drawn;
    for (const StationsItem::Shown &station : stationsPainter()->shown())
        drawn.insert(station.id, station);
    return drawn;
}

PathStatusItem *TestSceneSite::statusPainter() const
{
    return m_scene.window()->findChild<PathStatusItem *>(QStringLiteral("pathStatusPainter"));
}

// The status points the next frame draws (one item draws them all), by id.
QMap<int, PathStatusItem::Shown> TestSceneSite::statusPoints() const
{
    QMap<int, PathStatusItem::Shown> points;
    for (const PathStatusItem::Shown &point : statusPainter()->shown())
        points.insert(point.id, point);
    return points;
}

int TestSceneSite::drawingItems() const
{
    return scenetesting::children(m_scene.item(QStringLiteral("debugVis")), QStringLiteral("debugVisLine")).size();
}

bool TestSceneSite::settled() const
{
    return !map()->property("siteItemsPending").toBool()
           && !m_scene.item(QStringLiteral("pathStatusVis"))->property("pending").toBool()
           && !m_scene.item(QStringLiteral("debugVis"))->property("pending").toBool();
}

// The goal poses of a document are drawn with the next frame, not in the document's own turn,
// each once; goal poses a later document replaces, and those the operator adds, likewise.
void TestSceneSite::goalPosesDrawnAsTheyComeAndGo()
{
    GoalPoseContainer *poses = GoalPoseContainer::instance();
    poses->load(locations(1, 400));
    QCOMPARE(poses->count(), 400);
    QVERIFY(goalPosesPainter()->pending());
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    QList<int> expected;
    for (int id = 1; id <= 400; ++id)
        expected << id;
    QCOMPARE(goalPoses().keys(), expected);
    QCOMPARE(goalPosesPainter()->poseCount(), 400);

    // Half of them replaced, and one more added by the operator.
    poses->load(locations(201, 600));
    poses->addNewGoalPose(100, 100);
    const int added = poses->nextFreeId() - 1;
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    expected.clear();
    for (int id = 201; id <= 600; ++id)
        expected << id;
    expected << added;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(goalPoses().keys(), expected);
    QCOMPARE(goalPosesPainter()->poseCount(), expected.size());
}

// A document that replaces every goal pose: each new one is drawn at its place with its own id
// and type symbol, turned to its heading, and is clicked there; the selection of a goal pose
// gone is let go. A goal pose that moves is drawn where it moved to.
void TestSceneSite::replacedGoalPosesDrawnAndClicked()
{
    const QStringList types{QStringLiteral("pose"), QStringLiteral("parking"), QStringLiteral("charging")};
    GoalPoseContainer::instance()->load(locations(1, 30, [&](int id) { return types.at(id % 3); }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 30, Wait);
    setWindowProperty(m_scene, "userInteractionMode", GoalPoseSelection);
    // The whole site in the window: 60 m across, each marker 7 px wide.
    showAt(0.09, 20, 400);
    QTRY_VERIFY_WITH_TIMEOUT(!goalPosesPainter()->pending(), Wait);
    scenetesting::clickGoalPose(m_scene.window(), 5);
    const QPointer<QObject> selected = m_scene.window()->property("currentGoalPoseItem").value<QObject *>();
    QVERIFY(selected);
    QCOMPARE(selected->property("goalPose").value<QObject *>(), GoalPoseContainer::instance()->findGoalPose(5));

    // Each id's type another than before.
    GoalPoseContainer::instance()->load(locations(31, 60, [&](int id) { return types.at((id + 1) % 3); }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 30 && goalPoses().firstKey() == 31, Wait);
    QTRY_VERIFY(selected.isNull());
    QCOMPARE(m_scene.window()->property("currentGoalPoseItem").value<QObject *>(), nullptr);
    const QMap<int, GoalPosesItem::Shown> drawn = goalPoses();
    for (int id = 31; id <= 60; ++id) {
        const GoalPosesItem::Shown pose = drawn.value(id);
        QCOMPARE(pose.id, id);
        QVERIFY(pose.labelled);
        QCOMPARE(pose.centre, QPointF(150.0 * (id % 40), -150.0 * (id / 40)));
        QCOMPARE(pose.heading, -double(id % 360));
        const QString type = types.at((id + 1) % 3);
        QCOMPARE(pose.symbol == GoalPosesItem::Charging, type == QLatin1String("charging"));
        QCOMPARE(pose.symbol == GoalPosesItem::Parking, type == QLatin1String("parking"));
        // Clicked where it is drawn.
        scenetesting::clickGoalPose(m_scene.window(), id);
        const QObject *item = m_scene.window()->property("currentGoalPoseItem").value<QObject *>();
        QVERIFY2(item && item->property("goalPose").value<QObject *>() == GoalPoseContainer::instance()->findGoalPose(id),
                 qPrintable(QString::number(id)));
    }

    // Moved, it is drawn where it moved to.
    GoalPoseContainer::instance()->findGoalPose(31)->setPose(-2.0, 3.0, 90.0);
    QTRY_COMPARE(goalPoses().value(31).centre, QPointF(-200, -300));
    QCOMPARE(goalPoses().value(31).heading, -90.0);
}

void TestSceneSite::onlyChargingPlacesShowTheChargingPicture()
{
    const QStringList types{QStringLiteral("pose"), QStringLiteral("parking"), QStringLiteral("charging")};
    GoalPoseContainer::instance()->load(locations(1, 30, [&](int id) { return types.at(id % 3); }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 30, Wait);
    for (const GoalPosesItem::Shown &pose : goalPoses()) {
        const QString type = types.at(pose.id % 3);
        QCOMPARE(pose.symbol == GoalPosesItem::Charging, type == QLatin1String("charging"));
        QCOMPARE(pose.symbol == GoalPosesItem::Parking, type == QLatin1String("parking"));
        QCOMPARE(pose.symbol == GoalPosesItem::Markers, type == QLatin1String("pose"));
    }
    // A goal pose made a charging place in the console shows the picture from then on.
    GoalPoseContainer::instance()->findGoalPose(3)->setType(GoalPose::GoalPoseType_Charging);
    QTRY_COMPARE(goalPoses().value(3).symbol, GoalPosesItem::Charging);
}

// Every marker and every charging picture shows the first frame of its picture while the
// animations are off. On, each shows its frames in turn, each for a second, the goal poses in
// groups a quarter of a second apart.
//
// Measured in ticks of the clock the map keeps for its animated pictures, at the clock's own
// period, not by the wall clock: on a busy machine a tick comes late, and the frames a test
// sees last longer than the design's second by all the ticks' delays together. A slower clock,
// or frames that wait for more ticks, still read as longer frames.
void TestSceneSite::markersShowTheirGroupsFrame()
{
    GoalPoseContainer::instance()->load(locations(1, 12, [](int id) { return id % 2 ? "pose" : "charging"; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 12, Wait);
    const QObject *clock = map()->findChild<QObject *>(QStringLiteral("spriteClock"));
    QVERIFY(clock);
    const int groups = GoalPosesItem::Groups;
    FrameRecorder recorder(goalPosesPainter());
    for (int id = 1; id <= 12; ++id) {
        recorder.watch(id, false);
        if (id % 2 == 0)
            recorder.watch(id, true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(recorder.allShowFrame(0), Wait);
    recorder.restart();

    // Animated: each picture goes through its frames in order, looping.
    m_scene.console()->object<AppSettings>()->setAnimationsEnabled(true);
    showAt(0.3, 20, 300);
    const int changes = 5;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.fewestChanges() >= changes, Wait);
    QVERIFY2(recorder.framesInOrder(), qPrintable(recorder.errorString()));
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("goal-poses-frame"));

    const double secondsPerTick = clock->property("interval").toDouble() / 1000;
    for (const FrameRecorder::Picture &picture : recorder.pictures()) {
        const double frameSeconds = picture.meanTicksPerFrame() * secondsPerTick;
        QVERIFY2(frameSeconds >= 0.6 && frameSeconds <= 1.6,
                 qPrintable(QStringLiteral("%1 shows a frame for %2 s").arg(picture.name).arg(frameSeconds)));
    }
    // Each group changes frame a quarter of a second after the one before.
    for (int group = 0; group < groups; ++group) {
        const double apart = recorder.ticksFromGroup(group, groups) * secondsPerTick;
        QVERIFY2(apart >= 0.2 && apart <= 0.3,
                 qPrintable(QStringLiteral("group %1 changes %2 s after group %3").arg((group + 1) % groups).arg(apart).arg(group)));
    }
}

// A marker drawn smaller than its picture is drawn from the picture's smaller levels: each
// keeps the picture's colours, so the marker's square in the window holds on average the
// picture's colours over the map's background, drawn at its own size, at an eighth of it and
// far smaller (none of its levels missing, which draws black, nor with its colours swapped).
void TestSceneSite::markerKeepsItsColoursZoomedOut_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("at its size") << 1.0;
    QTest::newRow("an eighth") << 0.125;
    QTest::newRow("a fortieth") << 0.025;
}

void TestSceneSite::markerKeepsItsColoursZoomedOut()
{
    QFETCH(double, scale);
    // The id 0 is drawn without its label, at the map's origin, heading 0.
    GoalPoseContainer::instance()->load(locations(0, 0));
    showAt(scale, 400, 300);
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 1, Wait);
    const qreal side = GoalPosesItem::MarkerSize * scale;
    const QPointF centre = goalPosesPainter()->mapToScene(goalPoses().first().centre);
    // The mean of a square of the window, its pixels weighed by how much of each it covers.
    const auto mean = [side](const QImage &window, const QPointF &middle) {
        const qreal dpr = window.devicePixelRatio();
        const QRectF square((middle.x() - side / 2) * dpr, (middle.y() - side / 2) * dpr, side * dpr, side * dpr);
        double sum[3] = {0, 0, 0}, weights = 0;
        for (int y = int(std::floor(square.top())); y < int(std::ceil(square.bottom())); ++y) {
            for (int x = int(std::floor(square.left())); x < int(std::ceil(square.right())); ++x) {
                const QRectF covered = square.intersected(QRectF(x, y, 1, 1));
                const double w = covered.width() * covered.height();
                const QRgb p = window.pixel(x, y);
                sum[0] += w * qRed(p);
                sum[1] += w * qGreen(p);
                sum[2] += w * qBlue(p);
                weights += w;
            }
        }
        return std::array<double, 3>{sum[0] / weights, sum[1] / weights, sum[2] / weights};
    };
    // The picture's first frame, its strip's left third, over the background.
    const QImage frame = QImage(QStringLiteral(":/goalpose"))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .copy(0, 0, 200, 200);
    QVERIFY(!frame.isNull());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    // Beside the marker, as far again as its side and at least 100 px.
    const auto background = mean(shot, centre - QPointF(std::max(2 * side, 100.0), 0));
    double expected[3] = {0, 0, 0};
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            const double clear = 1 - qAlpha(p) / 255.0;
            expected[0] += qRed(p) + clear * background[0];
            expected[1] += qGreen(p) + clear * background[1];
            expected[2] += qBlue(p) + clear * background[2];
        }
    }
    const auto drawn = mean(shot, centre);
    for (int c = 0; c < 3; ++c) {
        const double wanted = expected[c] / (frame.width() * frame.height());
        QVERIFY2(std::abs(drawn[c] - wanted) <= 16,
                 qPrintable(QStringLiteral("channel %1: %2 drawn, %3 wanted").arg(c).arg(drawn[c]).arg(wanted)));
    }
}

// The selected goal pose, and it alone, has an item of its own: the selection marker under its
// marker and, in the editor, the manipulator of its pose. Another selected, the first goes; a
// mode change lets go of the selection.
void TestSceneSite::selectionAndManipulatorOfTheSelectedGoalPose()
{
    GoalPoseContainer::instance()->load(locations(1, 3, [](int id) {
        return id == 1 ? QStringLiteral("pose") : id == 2 ? QStringLiteral("parking") : QStringLiteral("charging");
    }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 3, Wait);
    const auto handles = [this] {
        return scenetesting::children(m_scene.item(QStringLiteral("posesVis")), QStringLiteral("goalposeItem"));
    };
    QVERIFY(handles().isEmpty());

    setWindowProperty(m_scene, "userInteractionMode", EditPathNetwork);
    showAt(1, 0, 300);
    QTRY_VERIFY_WITH_TIMEOUT(!goalPosesPainter()->pending(), Wait);
    scenetesting::clickGoalPose(m_scene.window(), 3);
    QCOMPARE(handles().size(), 1);
    QQuickItem *item = m_scene.window()->property("currentGoalPoseItem").value<QQuickItem *>();
    QVERIFY(item);
    QVERIFY(shown(item, "poseSelection") && shown(item, "poseManipulator"));
    const QQuickItem *manipulator = item->findChild<QQuickItem *>(QStringLiteral("poseManipulator"));
    QCOMPARE(manipulator->property("pose").value<QObject *>(), GoalPoseContainer::instance()->findGoalPose(3)->pose());
    // Both on the goal pose's position.
    const QPointF at = goalPosesPainter()->mapToScene(goalPoses().value(3).centre);
    QVERIFY(QLineF(manipulator->mapToScene(QPointF(100, 100)), at).length() < 1);
    const QQuickItem *marker = item->findChild<QQuickItem *>(QStringLiteral("poseSelection"));
    QVERIFY(QLineF(marker->mapToScene(QPointF(50, 50)), at).length() < 1);
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("goal-poses-selected"));

    const QPointer<QQuickItem> first = item;
    scenetesting::clickGoalPose(m_scene.window(), 1);
    QTRY_VERIFY(first.isNull());
    item = m_scene.window()->property("currentGoalPoseItem").value<QQuickItem *>();
    QVERIFY(item && shown(item, "poseSelection") && shown(item, "poseManipulator"));
    QCOMPARE(item->property("goalPose").value<QObject *>(), GoalPoseContainer::instance()->findGoalPose(1));
    const QPointer<QQuickItem> second = item;
    setWindowProperty(m_scene, "userInteractionMode", Normal);
    QTRY_VERIFY(second.isNull());
    QTRY_VERIFY(handles().isEmpty());
}

void TestSceneSite::stationsDrawnAndClicked_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rotation");
    QTest::newRow("100 px a metre") << 1.0 << 0.0;
    QTest::newRow("zoomed out, map turned") << 0.4 << 70.0;
    QTest::newRow("zoomed in, map turned back") << 2.5 << -135.0;
}

// Each station is drawn at its place, turned to its heading, as deep as its type's belts and
// with the picture of its type, else of its belts; it is clicked on its drawing as drawn and
// turned, at any zoom and map rotation, the one drawn on top first; a press beside every drawing
// goes through to the map.
void TestSceneSite::stationsDrawnAndClicked()
{
    QFETCH(double, scale);
    QFETCH(double, rotation);
    MasterRestClient::instance()->takeCatalogue(
        R"({"station-types":[{"type-name":"Conveyor","number-of-belts":2},{"type-name":"Lathe"},)"
        R"({"type-name":"Press","number-of-belts":3},{"type-name":"Oven","number-of-belts":"1"}]})");
    QTRY_COMPARE(MasterRestClient::instance()->stationTypes().toList().size(), 4);
    // Station 1 under station 2, which overlaps it; station 3 without belts, about its position;
    // station 4 three belts deep, turned; station 5 of one belt (a text in the catalogue).
    const QJsonArray entries{
        QJsonObject{{"id", 1}, {"x", 0.0}, {"y", 0.0}, {"phi", 0.0}, {"stationType", "Conveyor"}, {"approachLocation", -1}},
        QJsonObject{{"id", 2}, {"x", 0.8}, {"y", 0.0}, {"phi", 0.0}, {"stationType", "Conveyor"}, {"approachLocation", -1}},
        QJsonObject{{"id", 3}, {"x", 4.0}, {"y", 0.0}, {"phi", 45.0}, {"stationType", "Lathe"}, {"approachLocation", -1}},
        QJsonObject{{"id", 4}, {"x", 0.0}, {"y", -3.0}, {"phi", 90.0}, {"stationType", "Press"}, {"approachLocation", -1}},
        QJsonObject{{"id", 5}, {"x", 4.0}, {"y", -3.0}, {"phi", -30.0}, {"stationType", "Oven"}, {"approachLocation", -1}}};
    StationsContainer::instance()->load(compact({{"DATA", entries}}));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 5, Wait);
    const QMap<int, StationsItem::Shown> drawn = drawnStations();
    const struct
    {
        int id;
        QRectF drawing;
        QString picture;
    } expected[] = {{1, QRectF(0, -60, 120, 120), QStringLiteral("Conveyor.png")},
                    {2, QRectF(0, -60, 120, 120), QStringLiteral("Conveyor.png")},
                    {3, QRectF(-60, -60, 120, 120), QStringLiteral("Lathe.png")},
                    {4, QRectF(0, -90, 120, 180), QStringLiteral("3belt.png")},
                    {5, QRectF(0, -60, 120, 120), QStringLiteral("1belt.png")}};
    for (const auto &e : expected) {
        const StationsItem::Shown station = drawn.value(e.id);
        QCOMPARE(station.drawing, e.drawing);
        QCOMPARE(station.picture, e.picture);
        QCOMPARE(station.centred, e.id == 3);
        const Station *model = StationsContainer::instance()->findStation(e.id);
        QCOMPARE(station.position, QPointF(100 * model->x(), -100 * model->y()));
        QCOMPARE(station.rotation, -model->phi());
        QVERIFY(station.labelled);
    }

    m_scene.console()->object<AppSettings>()->setMapRotationDeg(rotation);
    m_scene.console()->object<AppSettings>()->setRotateMap(rotation != 0);
    setWindowProperty(m_scene, "userInteractionMode", EditPathNetwork);
    showAt(scale, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    StationsItem *painter = stationsPainter();
    QQuickItem *content = m_scene.item(QStringLiteral("content"));
    // The view moved so that a point of the window lies in its middle.
    const auto centreOn = [&](const QPointF &scenePoint) {
        const QPointF here = map()->mapFromScene(scenePoint);
        const QPointF there = map()->mapFromScene(QPointF(m_scene.window()->width() / 2, m_scene.window()->height() / 2));
        content->setProperty("xtrans", content->property("xtrans").toInt() + qRound(there.x() - here.x()));
        content->setProperty("ytrans", content->property("ytrans").toInt() + qRound(there.y() - here.y()));
    };
    // A point of a station's drawing, as a fraction across and along it, in the window.
    const auto at = [&](int id, double across, double along) {
        const StationsItem::Shown station = drawn.value(id);
        const QRectF &d = station.drawing;
        const QPointF local(d.left() + across * d.width(), d.top() + along * d.height());
        const qreal r = qDegreesToRadians(station.rotation);
        const QPointF turned(local.x() * std::cos(r) - local.y() * std::sin(r), local.x() * std::sin(r) + local.y() * std::cos(r));
        return painter->mapToScene(station.position + turned);
    };
    const auto selected = [this] {
        const QObject *item = m_scene.window()->property("currentStationItem").value<QObject *>();
        const QObject *station = item ? item->property("station").value<QObject *>() : nullptr;
        return station ? station->property("id").toInt() : 0;
    };
    const struct
    {
        int id;
        double across, along;
        int expectedId;
    } clicks[] = {
        // Where 1 and 2 overlap, 2 lies on top.
        {1, 0.9, 0.5, 2},
        {1, 0.2, 0.5, 1},
        {2, 0.9, 0.1, 2},
        // The corners of the turned drawings, just inside.
        {3, 0.05, 0.05, 3},
        {3, 0.95, 0.95, 3},
        {4, 0.95, 0.05, 4},
        {4, 0.05, 0.95, 4},
        {5, 0.5, 0.95, 5},
    };
    for (const auto &c : clicks) {
        setWindowProperty(m_scene, "currentStationItem", QVariant::fromValue<QObject *>(nullptr));
        centreOn(at(c.id, c.across, c.along));
        clickAt(m_scene.window(), at(c.id, c.across, c.along), QStringLiteral("station %1").arg(c.id));
        QVERIFY2(selected() == c.expectedId,
                 qPrintable(QStringLiteral("station %1 at %2, %3 selected %4").arg(c.id).arg(c.across).arg(c.along).arg(selected())));
    }
    // Beside the turned drawings, where the unturned would have been: the press goes through.
    for (const auto &beside : {QPair<int, QPointF>{4, {1.5, 0.5}}, QPair<int, QPointF>{3, {1.1, 0.5}}}) {
        setWindowProperty(m_scene, "currentStationItem", QVariant::fromValue<QObject *>(nullptr));
        centreOn(at(beside.first, beside.second.x(), beside.second.y()));
        const QPointF point = at(beside.first, beside.second.x(), beside.second.y());
        QCOMPARE(painter->stationAt(painter->mapFromScene(point).x(), painter->mapFromScene(point).y()), nullptr);
        clickAt(m_scene.window(), point, QStringLiteral("beside station %1").arg(beside.first));
        QCOMPARE(selected(), 0);
    }
    centreOn(at(1, 1, 0.5));
    saveScreenshot(m_scene.window()->grabWindow(),
                   QStringLiteral("stations-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    m_scene.console()->object<AppSettings>()->setMapRotationDeg(0);
    MasterRestClient::instance()->takeCatalogue(
        R"({"station-types":[{"type-name":"Conveyor","number-of-belts":2},{"type-name":"Lathe"}]})");
}

void TestSceneSite::stationClickedInTheModesThatTakeIt_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("subMode");
    // What lies over station 2 where it is clicked: nothing, a goal pose or a path node.
    QTest::addColumn<QString>("over");
    // What the click takes: "station", "goal pose", "approach", "path node" or "nothing".
    QTest::addColumn<QString>("takes");
    QTest::newRow("normal") << int(Normal) << 0 << "" << "nothing";
    QTest::newRow("choosing a goal") << int(GoalPoseSelection) << 0 << "" << "station";
    QTest::newRow("choosing a goal, goal pose over it") << int(GoalPoseSelection) << 0 << "goal pose" << "goal pose";
    QTest::newRow("editor") << int(EditPathNetwork) << 0 << "" << "station";
    QTest::newRow("editor, goal pose over it") << int(EditPathNetwork) << 0 << "goal pose" << "goal pose";
    QTest::newRow("editor, path node over it") << int(EditPathNetwork) << 0 << "path node" << "path node";
    QTest::newRow("editor, moving") << int(EditPathNetwork) << 1 << "" << "nothing";
    QTest::newRow("editor, adding a station") << int(EditPathNetwork) << 4 << "" << "nothing";
    QTest::newRow("editor, station's approach") << int(EditPathNetwork) << 5 << "" << "nothing";
    QTest::newRow("editor, station's approach, goal pose over it") << int(EditPathNetwork) << 5 << "goal pose" << "approach";
}

// A station takes a click only in the editor's pointer mode and while a goal is chosen; what
// lies over it (a goal pose, in the editor a path node) takes the click first. In the
// sub-mode that chooses a station's approach, the station chosen stays and a goal pose over
// another station becomes its approach.
void TestSceneSite::stationClickedInTheModesThatTakeIt()
{
    QFETCH(int, mode);
    QFETCH(int, subMode);
    QFETCH(QString, over);
    QFETCH(QString, takes);
    // Station 2 spans 4 to 5.2 m across and -3.6 to -2.4 m along; the goal pose lies in its
    // drawing clear of the drawing's middle, the path node on that middle.
    const QPointF middle(4.6, -3.0);
    const QPointF posePlace = over == QLatin1String("goal pose") ? middle : QPointF(4.15, -3.45);
    GoalPoseContainer::instance()->load(compact({{"DATA", QJsonArray{QJsonObject{{"id", 7}, {"x", posePlace.x()}, {"y", posePlace.y()}, {"phi", 0.0}, {"type", "pose"}}}}}));
    StationsContainer::instance()->load(stations(2, [](int) { return -1; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 2 && goalPoses().size() == 1, Wait);
    // The network goes as the fleet master's document: leaving the editor takes up the
    // master's last document again, which a network cleared in the console would leave behind.
    const auto restore = qScopeGuard([this] {
        setWindowProperty(m_scene, "userInteractionMode", Normal);
        PathNetwork::instance()->setNetwork(zel::simfleet::pathNetworkXml({}, {}));
    });
    if (over == QLatin1String("path node")) {
        zel::simfleet::PathSpec path;
        path.nodes << middle << middle + QPointF(0, 3);
        PathNetwork::instance()->setNetwork(zel::simfleet::pathNetworkXml({path}, {}));
    }
    showAt(1, 0, 0);
    setWindowProperty(m_scene, "userInteractionMode", mode);
    setWindowProperty(m_scene, "userInteractionSubMode", 0);
    QQuickWindow *window = m_scene.window();
    // The approach is chosen for a station selected first.
    if (subMode == 5)
        scenetesting::clickStation(window, 1);
    setWindowProperty(m_scene, "userInteractionSubMode", subMode);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    const QQuickItem *before = window->property("currentStationItem").value<QQuickItem *>();
    if (over == QLatin1String("path node")) {
        const QQuickItem *nodes = m_scene.item(QStringLiteral("pathNetworkMouseArea"));
        QTRY_VERIFY_WITH_TIMEOUT(nodes->isEnabled() && nodes->width() > 0, Wait);
    }

    const QPointF at = stationsPainter()->mapToScene(QPointF(100 * middle.x(), -100 * middle.y()));
    QCOMPARE(at, scenetesting::stationInScene(window, 2));
    scenetesting::clickAt(window, at, QStringLiteral("station 2"));
    const auto modelOf = [window](const char *selection, const char *property) -> QObject * {
        const QObject *item = window->property(selection).value<QObject *>();
        return item ? item->property(property).value<QObject *>() : nullptr;
    };
    QObject *station = modelOf("currentStationItem", "station");
    const QObject *pose = modelOf("currentGoalPoseItem", "goalPose");
    const QObject *approach = modelOf("currentStationGoalPose", "goalPose");
    const QObject *node = window->property("currentPathNode").value<QObject *>();
    if (takes == QLatin1String("station")) {
        QCOMPARE(station, StationsContainer::instance()->findStation(2));
    } else if (subMode == 5) {
        // The station chosen first keeps the selection.
        QCOMPARE(window->property("currentStationItem").value<QQuickItem *>(), before);
        QCOMPARE(station, StationsContainer::instance()->findStation(1));
    } else {
        QCOMPARE(station, nullptr);
    }
    QCOMPARE(pose, takes == QLatin1String("goal pose") ? GoalPoseContainer::instance()->findGoalPose(7) : nullptr);
    QCOMPARE(approach, takes == QLatin1String("approach") ? GoalPoseContainer::instance()->findGoalPose(7) : nullptr);
    QCOMPARE(node != nullptr, takes == QLatin1String("path node"));
    setWindowProperty(m_scene, "userInteractionSubMode", 0);
}

void TestSceneSite::nearObjectsTakeClicksWhateverLiesFar_data()
{
    // Where a goal pose, a station, a path of two nodes and an area lie far from the site, in
    // metres; none when not finite.
    QTest::addColumn<QPointF>("far");
    QTest::newRow("nothing far") << QPointF(qQNaN(), qQNaN());
    QTest::newRow("far left") << QPointF(-1e17, 0);
    QTest::newRow("far above") << QPointF(0, 1e300);
}

// A click lands where the pointer is, whatever a peer's coordinates: with a goal pose, a station,
// path nodes and an area's corners far left of or far above the site (where no frame can draw
// them, but a layer's drawing reaches), the near goal poses, station, node and corner are
// clicked where they are drawn, of two overlapping goal poses the one drawn on top, and a near
// node dragged lands under the pointer.
void TestSceneSite::nearObjectsTakeClicksWhateverLiesFar()
{
    QFETCH(QPointF, far);
    const bool farOnes = std::isfinite(far.x());
    // Goal poses 1 and 2 overlap, 2 drawn on top.
    QJsonArray poses{QJsonObject{{"id", 1}, {"x", 1.0}, {"y", 1.0}, {"phi", 0.0}, {"type", "pose"}},
                     QJsonObject{{"id", 2}, {"x", 1.5}, {"y", 1.0}, {"phi", 0.0}, {"type", "pose"}}};
    // Station 1 spans 2.5 to 3.7 m across and 0.4 to 1.6 m along.
    QJsonArray stationEntries{QJsonObject{{"id", 1}, {"x", 2.5}, {"y", 1.0}, {"phi", 0.0}, {"stationType", "Conveyor"}, {"approachLocation", -1}}};
    zel::simfleet::PathSpec near;
    near.nodes << QPointF(1, -1) << QPointF(2.5, -1);
    QVector<zel::simfleet::PathSpec> paths{near};
    QVector<QVector<QPointF>> areas{{QPointF(4, -1), QPointF(5, -1), QPointF(5, -2)}};
    if (farOnes) {
        poses << QJsonObject{{"id", 3}, {"x", far.x()}, {"y", far.y()}, {"phi", 0.0}, {"type", "pose"}};
        stationEntries << QJsonObject{{"id", 2}, {"x", far.x()}, {"y", far.y()}, {"phi", 0.0}, {"stationType", "Conveyor"}, {"approachLocation", -1}};
        zel::simfleet::PathSpec away;
        away.nodes << far << far + QPointF(1, 0);
        paths << away;
        areas << QVector<QPointF>{far, far + QPointF(1, 0), far + QPointF(0, 1)};
    }
    GoalPoseContainer::instance()->load(compact({{"DATA", poses}}));
    StationsContainer::instance()->load(compact({{"DATA", stationEntries}}));
    const auto restore = qScopeGuard([this] {
        setWindowProperty(m_scene, "userInteractionMode", Normal);
        PathNetwork::instance()->setNetwork(zel::simfleet::pathNetworkXml({}, {}));
    });
    PathNetwork::instance()->setNetwork(zel::simfleet::pathNetworkXml(paths, areas));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == poses.size() && drawnStations().size() == stationEntries.size(), Wait);
    showAt(1, 150, 400);
    QQuickWindow *window = m_scene.window();
    const auto inWindow = [this](const QPointF &metres) { return goalPosesPainter()->mapToScene(QPointF(100 * metres.x(), -100 * metres.y())); };

    setWindowProperty(m_scene, "userInteractionMode", GoalPoseSelection);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    const struct
    {
        QPointF at;
        int id;
    } poseClicks[] = {{{0.7, 1}, 1}, {{1.25, 1}, 2}, {{1.8, 1.3}, 2}, {{0.9, 0.7}, 1}};
    for (const auto &c : poseClicks) {
        clickAt(window, inWindow(c.at), QStringLiteral("goal pose %1").arg(c.id));
        const QObject *item = window->property("currentGoalPoseItem").value<QObject *>();
        const QObject *pose = item ? item->property("goalPose").value<QObject *>() : nullptr;
        QVERIFY2(pose == GoalPoseContainer::instance()->findGoalPose(c.id),
                 qPrintable(QStringLiteral("at %1, %2: goal pose %3").arg(c.at.x()).arg(c.at.y()).arg(pose ? pose->property("id").toInt() : 0)));
    }
    for (const QPointF &at : {QPointF(3.1, 1), QPointF(2.55, 1.55), QPointF(3.65, 0.45)}) {
        setWindowProperty(m_scene, "currentStationItem", QVariant::fromValue<QObject *>(nullptr));
        clickAt(window, inWindow(at), QStringLiteral("station 1"));
        const QObject *item = window->property("currentStationItem").value<QObject *>();
        QVERIFY2(item && item->property("station").value<QObject *>() == StationsContainer::instance()->findStation(1),
                 qPrintable(QStringLiteral("at %1, %2").arg(at.x()).arg(at.y())));
    }

    setWindowProperty(m_scene, "userInteractionMode", EditPathNetwork);
    setWindowProperty(m_scene, "userInteractionSubMode", 0);
    const QQuickItem *nodes = m_scene.item(QStringLiteral("pathNetworkMouseArea"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_scene.item(QStringLiteral("pathNetworkVis"))->property("pending").toBool()
                                 && nodes->isEnabled() && nodes->width() > 0,
                             Wait);
    const QQuickItem *corners = m_scene.item(QStringLiteral("navAreaMouseArea"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_scene.item(QStringLiteral("navAreaVis"))->property("pending").toBool()
                                 && corners->isEnabled() && corners->width() > 0,
                             Wait);
    clickAt(window, inWindow(QPointF(4, -1)), QStringLiteral("corner at 4, -1"));
    const QObject *corner = window->property("currentNavAreaPoint").value<QObject *>();
    QVERIFY(corner);
    QCOMPARE(corner->property("position").toPointF(), QPointF(4, -1));
    const auto currentNode = [window] { return qobject_cast<PathNode *>(window->property("currentPathNode").value<QObject *>()); };
    clickAt(window, inWindow(QPointF(2.5, -1)), QStringLiteral("node at 2.5, -1"));
    QVERIFY(currentNode());
    QVERIFY2(QLineF(currentNode()->position(), QPointF(2.5, -1)).length() < 1e-9,
             qPrintable(QStringLiteral("%1 %2").arg(currentNode()->position().x()).arg(currentNode()->position().y())));
    // Dragged in steps from 1, -1 to 1.6, -1.7, clear of anything it would snap onto.
    const QPointF start(1, -1), by(0.6, -0.7);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow(start).toPoint());
    QVERIFY(currentNode());
    PathNode *dragged = currentNode();
    QVERIFY(QLineF(dragged->position(), start).length() < 1e-9);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, inWindow(start + by * step / 4).toPoint());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow(start + by).toPoint());
    QVERIFY2(QLineF(dragged->position(), start + by).length() < 0.02,
             qPrintable(QStringLiteral("%1 %2").arg(dragged->position().x()).arg(dragged->position().y())));
}

// The selected station, and it alone, has an item of its own: the selection marker in the middle
// of its drawing, turned with it, and the manipulator of its pose on its position while the
// station toolbar turns it on, both following the station. Another selected, the first goes; a
// mode change lets go of the selection.
void TestSceneSite::selectionAndManipulatorOfTheSelectedStation()
{
    GoalPoseContainer::instance()->load(locations(1, 3));
    StationsContainer::instance()->load(stations(2, [](int id) { return id; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 2, Wait);
    const auto handles = [this] {
        return scenetesting::children(m_scene.item(QStringLiteral("stationsVis")), QStringLiteral("stationItem"));
    };
    QVERIFY(handles().isEmpty());

    setWindowProperty(m_scene, "userInteractionMode", EditPathNetwork);
    showAt(1, 100, 250);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    scenetesting::clickStation(m_scene.window(), 2);
    QCOMPARE(handles().size(), 1);
    QQuickItem *item = m_scene.window()->property("currentStationItem").value<QQuickItem *>();
    QVERIFY(item);
    Station *station = StationsContainer::instance()->findStation(2);
    QCOMPARE(item->property("station").value<QObject *>(), station);
    QVERIFY(shown(item, "poseSelection") && !shown(item, "poseManipulator"));
    // As the station toolbar turns it on.
    item->setProperty("poseManipulationEnabled", true);
    QVERIFY(shown(item, "poseManipulator"));
    const QQuickItem *manipulator = item->findChild<QQuickItem *>(QStringLiteral("poseManipulator"));
    QCOMPARE(manipulator->property("pose").value<QObject *>(), station->pose());
    const QQuickItem *marker = item->findChild<QQuickItem *>(QStringLiteral("poseSelection"));
    StationsItem *painter = stationsPainter();
    // The marker in the middle of the drawing, the manipulator on the station's position.
    const auto placed = [&] {
        const StationsItem::Shown drawn = drawnStations().value(2);
        const QPointF middle = painter->mapToScene(drawn.labelAt);
        const QPointF position = painter->mapToScene(drawn.position);
        return QLineF(marker->mapToScene(QPointF(50, 50)), middle).length() < 1
               && QLineF(manipulator->mapToScene(QPointF(100, 100)), position).length() < 1;
    };
    QVERIFY(placed());
    // A Conveyor has two belts: 120 px square, from the station's position to the right.
    QVERIFY(QLineF(drawnStations().value(2).labelAt, drawnStations().value(2).position + QPointF(60, 0)).length() < 1e-9);
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("stations-selected"));
    station->pose()->setPose(station->x() + 1, station->y() - 2, 30);
    QTRY_VERIFY(placed());
    // The id on the middle of the turned drawing.
    const StationsItem::Shown turned = drawnStations().value(2);
    QCOMPARE(turned.rotation, -30.0);
    const qreal r = qDegreesToRadians(-30.0);
    QVERIFY(QLineF(turned.labelAt, turned.position + 60 * QPointF(std::cos(r), std::sin(r))).length() < 1e-9);

    // As the station toolbar turns it off.
    item->setProperty("poseManipulationEnabled", false);
    QVERIFY(!shown(item, "poseManipulator"));
    const QPointer<QQuickItem> first = item;
    scenetesting::clickStation(m_scene.window(), 1);
    QTRY_VERIFY(first.isNull());
    item = m_scene.window()->property("currentStationItem").value<QQuickItem *>();
    QVERIFY(item && shown(item, "poseSelection"));
    QCOMPARE(item->property("station").value<QObject *>(), StationsContainer::instance()->findStation(1));
    QCOMPARE(handles().size(), 1);
    const QPointer<QQuickItem> second = item;
    setWindowProperty(m_scene, "userInteractionMode", Normal);
    QTRY_VERIFY(second.isNull());
    QVERIFY(handles().isEmpty());
}

// The selected station's marker lies over every station's picture and under every station's
// id. Station 2 overlaps station 1, its id on the right leg of the marker's upper right corner
// when station 1 is selected: the id stays as black as before, the marker shows beside it, over
// station 2's picture.
void TestSceneSite::selectedStationsMarkerLiesBetweenPicturesAndIds()
{
    // Lathes have no belts: 120 px squares about their positions, their ids on a light part of
    // the picture. Station 1's marker is 100 px square about its position, its upper right
    // corner's legs 6 px wide, at x = 42 from y = -42 to -20 and at y = -42 from x = 20 to 42.
    const QJsonArray entries{
        QJsonObject{{"id", 1}, {"x", 0.0}, {"y", 0.0}, {"phi", 0.0}, {"stationType", "Lathe"}, {"approachLocation", -1}},
        QJsonObject{{"id", 2}, {"x", 0.42}, {"y", 0.31}, {"phi", 0.0}, {"stationType", "Lathe"}, {"approachLocation", -1}}};
    StationsContainer::instance()->load(compact({{"DATA", entries}}));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 2, Wait);
    QCOMPARE(drawnStations().value(2).labelAt, QPointF(42, -31));
    setWindowProperty(m_scene, "userInteractionMode", EditPathNetwork);
    const double scale = 3;
    showAt(scale, 300, 400);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    const StationsItem *painter = stationsPainter();
    const auto grab = [this] { return m_scene.window()->grabWindow().convertToFormat(QImage::Format_ARGB32); };
    const auto windowPixel = [painter](const QPointF &scenePoint) { return painter->mapToScene(scenePoint).toPoint(); };
    const QImage before = grab();
    // The id's black strokes.
    QVector<QPoint> ink;
    const QPoint id = windowPixel(QPointF(42, -31));
    const int around = int(12 * scale);
    for (int y = id.y() - around; y <= id.y() + around; ++y) {
        for (int x = id.x() - around; x <= id.x() + around; ++x) {
            const QColor c = before.pixelColor(x, y);
            if (c.red() < 50 && c.green() < 50 && c.blue() < 50)
                ink << QPoint(x, y);
        }
    }
    QVERIFY2(ink.size() >= 20, qPrintable(QString::number(ink.size())));
    // Beside the id, on the upper leg of the corner, over station 2's picture.
    const QRect leg(windowPixel(QPointF(22, -44)), windowPixel(QPointF(36, -40)));
    const auto markerShown = [&](const QImage &after) {
        int changed = 0;
        for (int y = leg.top(); y <= leg.bottom(); ++y) {
            for (int x = leg.left(); x <= leg.right(); ++x) {
                const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
                changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
            }
        }
        return changed >= leg.width() * leg.height() / 2;
    };

    QVERIFY(scenetesting::selectStation(m_scene.window(), StationsContainer::instance()->findStation(1)));
    QImage after;
    QTRY_VERIFY_WITH_TIMEOUT((after = grab(), markerShown(after)), Wait);
    saveScreenshot(after, QStringLiteral("stations-selected-under-the-ids"));
    int covered = 0;
    for (const QPoint &p : qAsConst(ink)) {
        const QColor c = after.pixelColor(p);
        covered += !(c.red() < 50 && c.green() < 50 && c.blue() < 50);
    }
    QVERIFY2(covered == 0, qPrintable(QStringLiteral("%1 of the id's %2 black pixels covered").arg(covered).arg(ink.size())));
}

// Each docking line runs from its station to its approach goal pose, follows both, and follows
// a change of the approach; goal poses that come and go meanwhile leave it as it is.
void TestSceneSite::dockingLinesFollowTheirGoalPoses()
{
    GoalPoseContainer *poses = GoalPoseContainer::instance();
    poses->load(locations(1, 5));
    StationsContainer::instance()->load(stations(2, [](int id) { return id + 2; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 2, Wait);
    const auto endsAt = [this](int station, int pose) {
        const StationsItem::Shown drawn = drawnStations().value(station);
        return drawn.docked && drawn.dockingEnd == goalPoses().value(pose).centre;
    };
    QVERIFY(endsAt(1, 3) && endsAt(2, 4));

    poses->addNewGoalPose(20, 20);
    poses->addNewGoalPose(21, 20);
    poses->load(locations(1, 60));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().size() == 60, Wait);
    QVERIFY(endsAt(1, 3) && endsAt(2, 4));

    // Its own docking pose changing, its goal pose and its station moving.
    StationsContainer::instance()->findStation(1)->setDockingPoseId(5);
    QTRY_VERIFY(endsAt(1, 5));
    poses->findGoalPose(5)->setPose(-2.0, 3.0, 0.0);
    QTRY_VERIFY(endsAt(1, 5) && drawnStations().value(1).dockingEnd == QPointF(-200, -300));
    StationsContainer::instance()->findStation(1)->setPose(1.0, 1.0, 0.0);
    QTRY_COMPARE(drawnStations().value(1).position, QPointF(100, -100));
    QVERIFY(endsAt(1, 5));
}

void TestSceneSite::windowAnswersWhileAFrameIsDrawn_data()
{
    QTest::addColumn<bool>("duringTheFrame");
    // The docking lines are built in the same polish as the goal poses they follow, not asked
    // for by the goal poses' build, which would ask the window for another frame.
    QTest::newRow("goal pose moved beside stations") << false;
    // A change while the render thread draws a frame is built once it has drawn that frame.
    QTest::newRow("station moved while a frame is drawn") << true;
}

// A site's thousands of shapes take a software renderer tens of milliseconds to draw: the GUI
// thread does not wait for that frame to hand over the next.
void TestSceneSite::windowAnswersWhileAFrameIsDrawn()
{
    QFETCH(bool, duringTheFrame);
    GoalPoseContainer *poses = GoalPoseContainer::instance();
    poses->load(locations(1, 5));
    StationsContainer::instance()->load(stations(2, [](int id) { return id + 2; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 2 && drawnStations().value(1).docked, Wait);
    QVERIFY(sceneStill(m_scene.window()));

    RenderHold hold(m_scene.window());
    hold.holdFrameOf(stationsPainter(), &StationsItem::drawn);
    if (duringTheFrame)
        StationsContainer::instance()->findStation(2)->setPose(1.0, 2.0, 0.0);
    else
        poses->findGoalPose(3)->setPose(-2.0, 3.0, 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), Wait);
    if (hold.onGuiThread())
        QSKIP("the window draws on the GUI thread");
    if (duringTheFrame)
        StationsContainer::instance()->findStation(1)->setPose(1.0, 1.0, 0.0);
    QVERIFY(hold.windowHadItsTurn());
    hold.letGo();
    QVERIFY2(!hold.waited(), "the GUI thread waited for the frame being drawn");

    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    const QMap<int, StationsItem::Shown> drawn = drawnStations();
    if (duringTheFrame) {
        QCOMPARE(drawn.value(1).position, QPointF(100, -100));
        QCOMPARE(drawn.value(2).position, QPointF(100, -200));
    } else {
        QCOMPARE(drawn.value(1).dockingEnd, QPointF(-200, -300));
    }
}

// A station whose docking pose has not arrived draws its docking line once a later document
// brings it, green between the station and the goal pose, and none once the goal pose goes.
void TestSceneSite::stationFindsADockingPoseOfALaterDocument()
{
    StationsContainer::instance()->load(stations(3, [](int id) { return 40 + id; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 3, Wait);
    QVERIFY(!drawnStations().value(2).docked);

    GoalPoseContainer::instance()->load(locations(30, 50));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && goalPoses().contains(42) && drawnStations().value(2).docked, Wait);
    const StationsItem::Shown station = drawnStations().value(2);
    QCOMPARE(station.dockingEnd, goalPoses().value(42).centre);
    // Seen in the window: the middle of the line, clear of the station's drawing and the goal
    // pose's marker, is green.
    showAt(0.5, 100, 300);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    const QPointF lineMiddle = stationsPainter()->mapToScene((station.position + station.dockingEnd) / 2);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    const QColor seenThere = shot.pixelColor(lineMiddle.toPoint());
    QVERIFY2(seenThere.green() > seenThere.red() + 40 && seenThere.green() > seenThere.blue() + 40,
             qPrintable(seenThere.name()));
    saveScreenshot(shot, QStringLiteral("stations-docking-line"));

    // Its docking pose goes: the line goes with it.
    GoalPoseContainer::instance()->load(locations(30, 40));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && !GoalPoseContainer::instance()->findGoalPose(42), Wait);
    QVERIFY(!drawnStations().value(2).docked);
}

// A document that removes many stations at once lets a few of them explode, each over its
// station's picture until it has shown its frames in order; the others are no longer drawn.
void TestSceneSite::stationsGoneAtOnceExplodeAFew()
{
    StationsItem *painter = stationsPainter();
    StationsContainer::instance()->load(stations(40, [](int) { return -1; }));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().size() == 40, Wait);
    const QMap<int, StationsItem::Shown> before = drawnStations();
    QVector<int> frames;
    connect(painter, &StationsItem::drawn, this, [&] {
        if (painter->explosionCount() > 0)
            frames << painter->explosions().constFirst().explosionFrame;
    });

    StationsContainer::instance()->load(R"({"DATA": []})");
    QCOMPARE(painter->explosionCount(), StationsItem::ExplosionsAtOnce);
    QTRY_VERIFY_WITH_TIMEOUT(settled() && drawnStations().isEmpty(), Wait);
    for (const StationsItem::Shown &exploding : painter->explosions()) {
        const StationsItem::Shown was = before.value(exploding.id);
        QCOMPARE(exploding.picture, was.picture);
        QCOMPARE(exploding.position, was.position);
        QVERIFY(!exploding.docked);
    }
    QTRY_VERIFY_WITH_TIMEOUT(painter->explosionCount() == 0, Wait);
    disconnect(painter, &StationsItem::drawn, this, nullptr);
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.first(), 0);
    QStringList seenFrames;
    for (const int frame : qAsConst(frames))
        seenFrames << QString::number(frame);
    QVERIFY2(std::is_sorted(frames.cbegin(), frames.cend()) && frames.last() < StationsItem::ExplosionFrames,
             qPrintable(seenFrames.join(QLatin1Char(' '))));
}

void TestSceneSite::objectsOfLaterDocumentsWatchedOnce_data()
{
    QTest::addColumn<bool>("stations");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("change");
    // Of the documents below: 1 is held by all, 4 comes with the second and stays, 5 comes with
    // the last, 3, left out of the second, comes back with the last as another object, and so
    // does 6, left out of the one before the last, in the same turn.
    const struct
    {
        const char *name;
        int id;
    } objects[] = {{"held", 1}, {"came and stayed", 4}, {"new", 5}, {"replaced", 3}, {"replaced in a turn", 6}};
    for (const bool stations : {false, true}) {
        for (const auto &object : objects) {
            for (const char *change : {"moved", "retyped", "removed"}) {
                QTest::addRow("%s %s %s", stations ? "station" : "goal pose", object.name, change)
                    << stations << object.id << QString::fromLatin1(change);
            }
        }
    }
}

// The goal poses and stations of later documents, those of new ids and those that replace
// another object under an id, are drawn anew as they move, change their type or go, as are those
// held since an earlier document; and the item connects to each object once, however many
// documents hold it.
void TestSceneSite::objectsOfLaterDocumentsWatchedOnce()
{
    QFETCH(bool, stations);
    QFETCH(int, id);
    QFETCH(QString, change);
    GoalPoseContainer *poses = GoalPoseContainer::instance();
    StationsContainer *stationList = StationsContainer::instance();
    QuadBatchItem *painter = stations ? static_cast<QuadBatchItem *>(stationsPainter()) : goalPosesPainter();
    // What the item follows of each object.
    const QVector<const char *> followed =
        stations ? QVector<const char *>{SIGNAL(poseChanged()), SIGNAL(stationTypeChanged()),
                                         SIGNAL(dockingPoseIdChanged()), SIGNAL(removed())}
                 : QVector<const char *>{SIGNAL(poseChanged()), SIGNAL(typeChanged())};
    const auto object = [&](int id) -> QObject * {
        return stations ? static_cast<QObject *>(stationList->findStation(id)) : poses->findGoalPose(id);
    };
    const auto connections = [&](int id) {
        QVector<int> counts;
        for (const char *signal : followed)
            counts << receiversOf(object(id), signal);
        return counts;
    };
    const auto drawnIds = [&] { return stations ? drawnStations().keys() : goalPoses().keys(); };
    const auto drawn = [&](const QList<int> &ids) {
        return QTest::qWaitFor([&] { return settled() && !painter->pending() && drawnIds() == ids; }, Wait);
    };
    const auto post = [&](const QList<int> &ids) {
        if (stations)
            stationList->load(stationsOf(ids, [](int) { return -1; }));
        else
            poses->load(locationsOf(ids));
    };
    const auto load = [&](const QList<int> &ids) {
        post(ids);
        return drawn(ids);
    };

    QVERIFY(load({1, 2, 3, 6}));
    const QVector<int> once = connections(1);
    for (const int count : once)
        QVERIFY(count > 0);
    QVERIFY(load({1, 2, 4, 6}));
    // Two documents, the first of which no build sees.
    const QList<int> last{1, 2, 3, 4, 5, 6};
    post({1, 2, 4});
    QVERIFY(load(last));
    const auto text = [](const QVector<int> &counts) {
        QStringList numbers;
        for (const int count : counts)
            numbers << QString::number(count);
        return numbers.join(QLatin1Char(' '));
    };
    for (const int each : last) {
        const QVector<int> counts = connections(each);
        QVERIFY2(counts == once, qPrintable(QStringLiteral("object %1 has %2 connections of the signals followed, "
                                                           "object 1 of the first document had %3")
                                                .arg(each)
                                                .arg(text(counts), text(once))));
    }

    QObject *target = object(id);
    QList<int> left = drawnIds();
    QVERIFY(!painter->pending());
    if (change == QLatin1String("moved")) {
        if (stations)
            qobject_cast<Station *>(target)->setPose(-2.0, 3.0, 90.0);
        else
            qobject_cast<GoalPose *>(target)->setPose(-2.0, 3.0, 90.0);
    } else if (change == QLatin1String("retyped")) {
        // A station of two belts becomes one without, drawn about its position; a plain goal
        // pose a charging place.
        if (stations)
            qobject_cast<Station *>(target)->setStationType(QStringLiteral("Lathe"));
        else
            qobject_cast<GoalPose *>(target)->setType(GoalPose::GoalPoseType_Charging);
    } else {
        left.removeOne(id);
        if (stations)
            stationList->removeStation(id);
        else
            poses->removeGoalPose(id);
    }
    // Heard in the change's own turn.
    QVERIFY(painter->pending());
    if (stations && change == QLatin1String("removed")) {
        const QVector<StationsItem::Shown> exploding = stationsPainter()->explosions();
        QVERIFY(std::any_of(exploding.cbegin(), exploding.cend(),
                            [id](const StationsItem::Shown &station) { return station.id == id; }));
    }
    QVERIFY(drawn(left));
    if (change == QLatin1String("moved")) {
        QCOMPARE(stations ? drawnStations().value(id).position : goalPoses().value(id).centre, QPointF(-200, -300));
        QCOMPARE(stations ? drawnStations().value(id).rotation : goalPoses().value(id).heading, -90.0);
    } else if (change == QLatin1String("retyped")) {
        if (stations)
            QVERIFY(drawnStations().value(id).centred);
        else
            QCOMPARE(goalPoses().value(id).symbol, GoalPosesItem::Charging);
    }
}

// A layout makes no status item in its own turn; a new layout while the items of the last are
// still being made leaves exactly the new points' items.
void TestSceneSite::statusPointItemsAfterTheLayoutsTurn()
{
    setLayout(layout(1, 1500));
    QCOMPARE(PathStatus::instance()->layout().size(), 1500);
    // Built for the next frame, not in the layout's turn.
    QVERIFY(statusPainter()->pending());
    QTRY_VERIFY_WITH_TIMEOUT(settled() && statusPoints().size() == 1500, Wait);

    setLayout(layout(1001, 2000));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    QList<int> expected;
    for (int id = 1001; id <= 2000; ++id)
        expected << id;
    QCOMPARE(statusPoints().keys(), expected);
    QCOMPARE(statusPainter()->pointCount(), expected.size());
}

void TestSceneSite::statusPointsShowTheirStatus_data()
{
    QTest::addColumn<bool>("beforeItems");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("later");
    QTest::addColumn<QString>("firstColour");
    QTest::addColumn<QString>("laterColour");

    QTest::newRow("free, then blocked") << false << 0 << 1 << "lightgrey" << "red";
    QTest::newRow("blocked, then free") << false << 1 << 0 << "red" << "lightgrey";
    QTest::newRow("reserved, then waiting") << false << 2 << 3 << "green" << "yellow";
    QTest::newRow("waiting, then reserved") << false << 3 << 2 << "yellow" << "green";
    QTest::newRow("blocked, then unknown") << false << 1 << 4 << "red" << "red";
    QTest::newRow("unknown, then reserved") << false << -1 << 2 << "lightgrey" << "green";
    QTest::newRow("before its item: blocked, then waiting") << true << 1 << 3 << "red" << "yellow";
    QTest::newRow("before its item: unknown, then free") << true << 7 << 0 << "black" << "lightgrey";
}

// Every status point shows the colour of its status from the status document that follows the
// layout and from a later one, also when its status came before its item; an unknown status
// keeps the colour it had.
void TestSceneSite::statusPointsShowTheirStatus()
{
    QFETCH(bool, beforeItems);
    QFETCH(int, first);
    QFETCH(int, later);
    QFETCH(QString, firstColour);
    QFETCH(QString, laterColour);
    const int count = 1000;
    // The even points take the statuses, the odd ones stay free.
    const auto everyOther = [](int status) { return [status](int id) { return id % 2 ? 0 : status; }; };
    const auto allShow = [&](const QString &colour) {
        const QMap<int, PathStatusItem::Shown> points = statusPoints();
        if (points.size() != count)
            return false;
        for (auto point = points.cbegin(); point != points.cend(); ++point) {
            if (pictureColour(point.value()) != (point.key() % 2 ? QStringLiteral("lightgrey") : colour))
                return false;
        }
        return true;
    };
    setLayout(layout(1, count));
    if (beforeItems)
        setStatuses(1, count, everyOther(first));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && statusPoints().size() == count, Wait);
    if (!beforeItems)
        setStatuses(1, count, everyOther(first));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && allShow(firstColour), Wait);

    setStatuses(1, count, everyOther(later));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && allShow(laterColour), Wait);
}

// A status document that comes while the points still take the colours of the last one: each
// point shows its latest status.
void TestSceneSite::statusPointsTakeALaterDocumentMidway()
{
    const int count = 3000;
    const auto allShow = [&](int shift) {
        const QMap<int, PathStatusItem::Shown> points = statusPoints();
        if (points.size() != count)
            return false;
        for (auto point = points.cbegin(); point != points.cend(); ++point) {
            if (pictureColour(point.value()) != StatusColours.at((point.key() + shift) % 4))
                return false;
        }
        return true;
    };
    setLayout(layout(1, count));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && statusPoints().size() == count, Wait);
    setStatuses(1, count, [](int id) { return id % 4; });
    QTRY_VERIFY_WITH_TIMEOUT(settled() && allShow(0), Wait);

    setStatuses(1, count, [](int id) { return (id + 1) % 4; });
    QVERIFY(turnUntil([&] { return !allShow(0); }));
    setStatuses(1, count, [](int id) { return (id + 2) % 4; });
    QTRY_VERIFY_WITH_TIMEOUT(settled() && allShow(2), Wait);
}

// The points show their ids while the setting says so, points of a later layout too, upright
// on a turned map; each id is drawn 5 px right of and below its point's middle, where the
// window shows the id's dark digits over the point's light colour while shown, and not hidden.
void TestSceneSite::statusPointIdsFollowTheSetting()
{
    // The darkest grey at the id's place in the grabbed window, and the point's middle there.
    const auto darkestAtId = [this](const PathStatusItem::Shown &point) {
        const QImage grabbed = m_scene.window()->grabWindow();
        const qreal dpr = grabbed.devicePixelRatio();
        const QPointF at = statusPainter()->mapToScene(point.centre + QPointF(PathStatusItem::IdShift, PathStatusItem::IdShift));
        int darkest = 255;
        for (int dx = -3; dx <= 3; ++dx) {
            for (int dy = -3; dy <= 3; ++dy)
                darkest = std::min(darkest, qGray(grabbed.pixel(int((at.x() + dx) * dpr), int((at.y() + dy) * dpr))));
        }
        return darkest;
    };
    setLayout(layout(1, 100));
    setStatuses(1, 100, [](int) { return 0; });
    QTRY_VERIFY_WITH_TIMEOUT(settled() && statusPoints().size() == 100, Wait);
    showAt(2, 40, 40);
    // A point of this layout and of the next, at the same place in both.
    const PathStatusItem::Shown probe = statusPoints().value(60);
    QTRY_VERIFY_WITH_TIMEOUT(!statusPainter()->pending(), Wait);
    const int hidden = darkestAtId(probe);
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("status-points"));

    setWindowProperty(m_scene, "pathStatusNodeIdNumberVisible", true);
    QVERIFY(statusPainter()->idsShown());
    QTRY_VERIFY_WITH_TIMEOUT(settled() && darkestAtId(probe) < hidden - 40, Wait);
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("status-points-ids"));
    // Upright on a turned map.
    AppSettings *settings = m_scene.console()->object<AppSettings>();
    settings->setMapRotationDeg(30);
    settings->setRotateMap(true);
    QCOMPARE(statusPainter()->idRotation(), -30.0);
    settings->setRotateMap(false);

    setLayout(layout(51, 150));
    QTRY_VERIFY_WITH_TIMEOUT(settled() && statusPoints().size() == 100 && statusPoints().firstKey() == 51, Wait);
    QVERIFY(statusPainter()->idsShown());

    setWindowProperty(m_scene, "pathStatusNodeIdNumberVisible", false);
    QTRY_VERIFY_WITH_TIMEOUT(settled() && darkestAtId(statusPoints().value(60)) >= hidden - 10, Wait);
}

void TestSceneSite::replacingLayout_data()
{
    QTest::addColumn<bool>("idsShown");
    QTest::newRow("ids hidden") << false;
    QTest::newRow("ids shown") << true;
}

// A layout that replaces the points shown (all of them, as any new layout, though it differs
// in one point) leaves exactly its own points seen: each at its place, free until the status
// document that follows it, then of that document's colour, with its id while the ids are
// shown. The same layout again changes nothing: the same points show the same colours.
void TestSceneSite::replacingLayout()
{
    QFETCH(bool, idsShown);
    setWindowProperty(m_scene, "pathStatusNodeIdNumberVisible", idsShown);
    const int count = 600;
    // The points drawn, each as "id x y colour [id shown]" (its middle, in the layer).
    const auto seenPoints = [this] {
        QStringList out;
        const QString id = statusPainter()->idsShown() ? QStringLiteral(" %1") : QString();
        for (const PathStatusItem::Shown &point : statusPainter()->shown()) {
            out << QStringLiteral("%1 %2 %3 %4%5")
                       .arg(point.id)
                       .arg(point.centre.x())
                       .arg(point.centre.y())
                       .arg(pictureColour(point), id.isEmpty() ? QString() : id.arg(point.id));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // What layout(first, last) shows, each point of the colour of colour(id).
    const auto expected = [idsShown](int first, int last, const std::function<QString(int)> &colour) {
        QStringList out;
        for (int id = first; id <= last; ++id) {
            out << QStringLiteral("%1 %2 %3 %4%5")
                       .arg(id)
                       .arg(100 * 0.5 * (id % 60))
                       .arg(-100 * -0.5 * (id / 60))
                       .arg(colour(id), idsShown ? QStringLiteral(" %1").arg(id) : QString());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto byStatus = [](int shift) { return [shift](int id) { return StatusColours.at((id + shift) % 4); }; };
    setLayout(layout(1, count));
    setStatuses(1, count, [](int id) { return id % 4; });
    QTRY_VERIFY_WITH_TIMEOUT(settled() && seenPoints() == expected(1, count, byStatus(0)), Wait);

    // The first point gone, one more at the end.
    setLayout(layout(2, count + 1));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    QCOMPARE(seenPoints(), expected(2, count + 1, [](int) { return QStringLiteral("lightgrey"); }));
    setStatuses(2, count + 1, [](int id) { return (id + 1) % 4; });
    QTRY_VERIFY_WITH_TIMEOUT(settled() && seenPoints() == expected(2, count + 1, byStatus(1)), Wait);

    const QStringList before = seenPoints();
    QSignalSpy announced(PathStatus::instance(), &PathStatus::layoutChanged);
    setLayout(layout(2, count + 1));
    QCOMPARE(announced.count(), 0);
    QVERIFY(!m_scene.item(QStringLiteral("pathStatusVis"))->property("pending").toBool());
    QCOMPARE(seenPoints(), before);
    QCOMPARE(seenPoints(), expected(2, count + 1, byStatus(1)));
    showAt(2, 40, 40);
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("status-points-replaced%1").arg(idsShown ? "-ids" : ""));
}

// A drawing document adds its drawings one by one: the layer makes none of their items in the
// document's turn, then one for each; drawings removed before their item was made get none.
void TestSceneSite::drawingItemsAfterTheDocumentsTurn()
{
    DebugObjects *drawings = DebugObjects::instance();
    drawings->loadData(-1, lines(800), QByteArray());
    QVERIFY(drawings->getObject(-1, QStringLiteral("line-799")).value<QObject *>());
    QCOMPARE(drawingItems(), 0);
    QVERIFY(turnUntil([&] { return drawingItems() > 0; }));
    QVERIFY(m_scene.item(QStringLiteral("debugVis"))->property("pending").toBool());

    // All but the first ten removed while their items are still being made.
    drawings->loadData(-1, lines(10), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Wait);
    QTRY_COMPARE(drawingItems(), 10);
    for (QQuickItem *item : scenetesting::children(m_scene.item(QStringLiteral("debugVis")), QStringLiteral("debugVisLine"))) {
        const QObject *drawing = item->property("debugLineData").value<QObject *>();
        QVERIFY(drawing);
        QVERIFY(drawing->property("key").toString().mid(5).toInt() < 10);
    }
}

SCENE_TEST_MAIN(TestSceneSite)
#include "tst_scene_site.moc"
