// What the robot items cost the renderer: a fleet ten times as large adds at most one draw call
// per robot to a frame, so that the robots' discs, pictures, shadows and ids batch across robots.

#include "tests/common/drawcalls.h"
#include "tests/qml/scenemap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace scenetesting;
using namespace scenemap;

namespace {

// A site with two loops: the small fleet drives the inner one (120 m), the large fleet the
// outer one (240 m), long enough that a hundred robots spread over it lie apart with their
// state icons. Robots that overlap may not share a batch, whatever they are made of, and the
// small fleet's items stay where it left them when the large fleet takes over.
QByteArray scenario(bool inner)
{
    const auto pair = [](double x, double y) { return QJsonArray{x, y}; };
    const QJsonObject map{{"name", "Site"},    {"width", 70},           {"height", 70},
                          {"resolution", 0.1}, {"offset", pair(0, 0)}, {"markers", QJsonArray{pair(5, 5)}}};
    const QJsonArray loop = inner ? QJsonArray{pair(20, 20), pair(50, 20), pair(50, 50), pair(20, 50)}
                                  : QJsonArray{pair(5, 5), pair(65, 5), pair(65, 65), pair(5, 65)};
    const QJsonObject robot{{"id", 2}, {"loop", loop}, {"speed", 1.0}, {"state", "busy"}, {"sub-state", "path-nav"}};
    return QJsonDocument(QJsonObject{{"maps", QJsonArray{map}},
                                     {"defaultMap", "Site"},
                                     {"myRobotId", 0},
                                     {"robots", QJsonArray{robot}}})
        .toJson();
}

} // namespace

class TestSceneDrawCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void robotsAddAtMostOneDrawCallEach();

private:
    int shownRobots() const;
    // The draw calls of a frame (layer passes included) with a fleet of the given size held
    // still; -1 with the reason as a test failure.
    int callsWithFleet(int robots);

    SceneFixture m_scene;
    QTemporaryDir m_dir;
    QStringList m_report; // the renderer's report of the last frame counted
};

void TestSceneDrawCalls::initTestCase()
{
    // Before the first window: the renderer reads it once.
    zel::test::enableRendererReport();
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    for (const bool inner : {true, false}) {
        QFile file(m_dir.filePath(inner ? QStringLiteral("inner.json") : QStringLiteral("outer.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(scenario(inner)) > 0);
    }
}

void TestSceneDrawCalls::cleanup()
{
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

int TestSceneDrawCalls::shownRobots() const
{
    int n = 0;
    for (QQuickItem *child : content(m_scene)->childItems())
        n += child->objectName() == QLatin1String("robot") && child->isVisible() && child->opacity() == 1.0;
    return n;
}

int TestSceneDrawCalls::callsWithFleet(int robots)
{
    QString error;
    zel::simfleet::SimFleet::Options options;
    options.scenarioFile = m_dir.filePath(robots > 10 ? QStringLiteral("outer.json") : QStringLiteral("inner.json"));
    options.robots = robots;
    if (!m_scene.connectToFleet(&error, options)) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return -1;
    }
    m_scene.fleet()->holdMotion(true);
    if (!QTest::qWaitFor([&] { return shownRobots() >= robots; }, Wait)) {
        QTest::qFail(qPrintable(QStringLiteral("%1 of %2 robots shown").arg(shownRobots()).arg(robots)), __FILE__,
                     __LINE__);
        return -1;
    }
    // The map in view, small, so that every robot lies in the window.
    QQuickItem *c = content(m_scene);
    c->setProperty("scaleFactor", 0.1);
    c->setProperty("xtrans", 20);
    c->setProperty("ytrans", 720);
    // The robots fade in on the render thread: a frame is counted once the count holds
    // still from one frame to the next.
    zel::test::DrawCallCounter counter(m_scene.window());
    zel::test::FrameDrawCalls frame, previous;
    previous.calls = -1;
    QElapsedTimer clock;
    clock.start();
    forever {
        if (!counter.countFrame(&frame, Wait, &error)) {
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
            return -1;
        }
        if (frame.calls == previous.calls && frame.layerCalls == previous.layerCalls)
            break;
        if (clock.elapsed() > Wait) {
            QTest::qFail("the draw calls of a frame did not settle", __FILE__, __LINE__);
            return -1;
        }
        previous = frame;
    }
    m_report = counter.lastReport();
    qInfo("%d robots: %d draw calls in %d batches, %d layer passes with %d calls", robots, frame.calls,
          frame.batches, frame.layerPasses, frame.layerCalls);
    return frame.calls + frame.layerCalls;
}

void TestSceneDrawCalls::robotsAddAtMostOneDrawCallEach()
{
    const int few = callsWithFleet(10);
    QVERIFY(few > 0);
    const int many = callsWithFleet(100);
    QVERIFY(many > 0);
    if (many - few > 90)
        qInfo("the frame with 100 robots:\n%s", qPrintable(m_report.join(QLatin1Char('\n'))));
    QVERIFY2(many - few <= 90, qPrintable(QStringLiteral("10 robots: %1 draw calls, 100 robots: %2 (%3 a robot more)")
                                              .arg(few)
                                              .arg(many)
                                              .arg(double(many - few) / 90, 0, 'f', 2)));
}

SCENE_TEST_MAIN(TestSceneDrawCalls)
#include "tst_scene_drawcalls.moc"
