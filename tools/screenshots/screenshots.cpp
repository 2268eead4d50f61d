// Walks through the console's first minute beside the simulated demo fleet, as an operator
// would, and saves a picture of each step: ambrix-screenshots <scenario> <output folder>.
// tools/screenshots.sh runs it under Xvfb; the pictures show what a change of the scene looks
// like, so they can be made again whenever it changes.

#include "qml/sceneresources.h"
#include "simfleet/simfleet.h"
#include "srcs/app/console.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robotcontainer.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>

#include <functional>

namespace {

constexpr int Patience = 30000; // ms for anything the fleet or the scene has to bring

class Walk
{
public:
    Walk(QQuickWindow *window, zel::simfleet::SimFleet *fleet, const QDir &out)
        : m_window(window), m_fleet(fleet), m_out(out)
    {
    }

    bool failed() const { return m_failed; }

    QQuickItem *item(const QString &objectName) const
    {
        if (QQuickItem *found = m_window->findChild<QQuickItem *>(objectName))
            return found;
        return m_window->contentItem()->findChild<QQuickItem *>(objectName);
    }

    QQuickItem *childOf(QQuickItem *parent, const QString &objectName) const
    {
        return parent ? parent->findChild<QQuickItem *>(objectName) : nullptr;
    }

    // Waits for the condition; a step that never comes stops the walk with its reason.
    bool waitFor(const std::function<bool()> &condition, const QString &what)
    {
        if (m_failed)
            return false;
        if (QTest::qWaitFor(condition, Patience))
            return true;
        QTextStream(stderr) << "ambrix-screenshots: " << what << " did not come\n";
        m_failed = true;
        return false;
    }

    void click(const QPointF &at)
    {
        QTest::mouseMove(m_window, at.toPoint());
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }

    bool clickItem(QQuickItem *target, const QString &what)
    {
        if (!waitFor([&] { return target && target->isVisible(); }, what))
            return false;
        click(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
        return true;
    }

    // A map point (metres) as the window shows it.
    QPointF onMap(double x, double y) const
    {
        return item(QStringLiteral("content"))->mapToScene(QPointF(x * 100, -y * 100));
    }

    void setWindow(const char *name, const QVariant &value) { m_window->setProperty(name, value); }

    // Lets the scene finish what the last step started (images, bindings, a frame), then saves
    // the window as <name>.png.
    void shoot(const QString &name)
    {
        if (m_failed)
            return;
        QTest::qWait(400);
        const QString path = m_out.filePath(name + QStringLiteral(".png"));
        if (!m_window->grabWindow().save(path)) {
            QTextStream(stderr) << "ambrix-screenshots: cannot write " << path << "\n";
            m_failed = true;
            return;
        }
        QTextStream(stdout) << path << "\n";
    }

    void run();

private:
    QQuickWindow *m_window;
    zel::simfleet::SimFleet *m_fleet;
    QDir m_out;
    bool m_failed = false;
};

void Walk::run()
{
    QQuickItem *toolbar = item(QStringLiteral("mainToolbar"));
    shoot(QStringLiteral("01-start"));

    // The connect button of the main toolbar opens the popover; the pointer rests on it long
    // enough for its tooltip, as an operator's would.
    QQuickItem *connectButton = childOf(toolbar, QStringLiteral("connectButton"));
    if (!clickItem(connectButton, QStringLiteral("the connect button")))
        return;
    QTest::qWait(1500);
    QQuickItem *dialog = item(QStringLiteral("connectDialog"));
    QQuickItem *field = childOf(dialog, QStringLiteral("addressField"));
    if (!waitFor([&] { return field && field->isVisible(); }, QStringLiteral("the connect popover")))
        return;
    // Typed by the operator: where this walk's fleet answers.
    field->setProperty("text", m_fleet->masterEndpoint());
    MyCom::instance()->setServerAddress(m_fleet->masterEndpoint());
    shoot(QStringLiteral("02-connect-popover"));
    if (!clickItem(childOf(dialog, QStringLiteral("connectButton")), QStringLiteral("the popover's Connect button")))
        return;

    const int robots = m_fleet->robotCount();
    QQuickItem *mapImage = item(QStringLiteral("mapImage"));
    if (!waitFor([&] { return MyCom::instance()->connectionStatus() == MyCom::Connected; }, QStringLiteral("the connection"))
        || !waitFor([&] { return RobotContainer::instance()->count() == robots; }, QStringLiteral("the robots"))
        || !waitFor([&] { return mapImage->property("status").toInt() == 1; }, QStringLiteral("the site map")))
        return;
    // The robots drive a little from where the scenario starts them, the same distance however
    // long the console took to start: one of them driven far would stand over the path node
    // the editor's walk clicks below.
    m_fleet->holdMotion(false);
    QTest::qWait(1500);
    m_fleet->holdMotion(true);
    QTest::mouseMove(m_window, QPoint(300, 30));
    shoot(QStringLiteral("03-connected"));

    // A click on a robot selects it and shows its toolbar.
    QVariant robot;
    QMetaObject::invokeMethod(m_window, "robotFromId", Q_RETURN_ARG(QVariant, robot), Q_ARG(QVariant, m_fleet->robotId(0)));
    auto *robotItem = qobject_cast<QQuickItem *>(robot.value<QObject *>());
    if (!waitFor([&] { return robotItem != nullptr; }, QStringLiteral("the first robot's item")))
        return;
    click(robotItem->mapToScene(QPointF(0, 0)));
    if (!waitFor([&] { return item(QStringLiteral("robotToolBar"))->isVisible(); }, QStringLiteral("the robot toolbar")))
        return;
    QTest::mouseMove(m_window, QPoint(300, 30));
    shoot(QStringLiteral("04-robot-selected"));

    // The robot list beside it.
    clickItem(childOf(toolbar, QStringLiteral("veldoListButton")), QStringLiteral("the robot list button"));
    QTest::mouseMove(m_window, QPoint(300, 30));
    shoot(QStringLiteral("05-robot-list"));
    clickItem(childOf(toolbar, QStringLiteral("veldoListButton")), QStringLiteral("the robot list button"));
    clickItem(childOf(item(QStringLiteral("robotToolBar")), QStringLiteral("closeButton")), QStringLiteral("the robot toolbar's close button"));

    clickItem(childOf(toolbar, QStringLiteral("settingsButton")), QStringLiteral("the settings button"));
    if (!waitFor([&] { return item(QStringLiteral("settingsDialog"))->isVisible(); }, QStringLiteral("the settings popover")))
        return;
    shoot(QStringLiteral("06-settings-popover"));
    click(QPointF(450, 100)); // beside the popover: closes it

    // The path-network and pose editor, and the toolbar of each kind of item in it.
    clickItem(childOf(toolbar, QStringLiteral("editPathNetwork")), QStringLiteral("the editor button"));
    if (!waitFor([&] { return item(QStringLiteral("editPathToolbar"))->isVisible(); }, QStringLiteral("the editor toolbar")))
        return;
    QTest::mouseMove(m_window, QPoint(300, 30));
    shoot(QStringLiteral("07-editor-toolbar"));

    // A goal pose, a station, a path node and a corner of the navigation area by their place on
    // the map (station 2, of one belt, reaches 1.2 m from its position along its heading, -90 degrees).
    const struct
    {
        QPointF at;
        const char *toolbar;
        const char *name;
    } steps[] = {
        {onMap(4.3, -6.4), "goalPoseToolBar", "08-goal-pose-toolbar"},
        {onMap(3.0, -6.45), "stationToolBar", "09-station-toolbar"},
        {onMap(5.0, -1.8), "pathToolBar", "10-path-toolbar"},
        {onMap(5.7, -0.25), "navAreaToolBar", "11-nav-area-toolbar"},
    };
    for (const auto &step : steps) {
        click(step.at);
        if (!waitFor([&] { return item(QString::fromLatin1(step.toolbar))->isVisible(); }, QString::fromLatin1(step.toolbar)))
            return;
        QTest::mouseMove(m_window, QPoint(300, 30));
        shoot(QString::fromLatin1(step.name));
        // Back to the editor's own toolbar.
        setWindow("currentGoalPoseItem", QVariant::fromValue<QObject *>(nullptr));
        setWindow("currentStationItem", QVariant::fromValue<QObject *>(nullptr));
        setWindow("currentPathNode", QVariant::fromValue<QObject *>(nullptr));
        setWindow("currentNavAreaPoint", QVariant::fromValue<QObject *>(nullptr));
    }
    clickItem(item(QStringLiteral("cancelButton")), QStringLiteral("the cancel button"));

    // The navigation-map editor: its toolbar over the map being edited.
    clickItem(childOf(toolbar, QStringLiteral("editNavMap")), QStringLiteral("the navigation-map editor button"));
    if (!waitFor([&] { return item(QStringLiteral("editNavMapToolbar"))->isVisible(); },
                 QStringLiteral("the navigation-map editor toolbar")))
        return;
    QTest::mouseMove(m_window, QPoint(300, 30));
    shoot(QStringLiteral("12-navmap-editor-toolbar"));
    clickItem(item(QStringLiteral("cancelButton")), QStringLiteral("the cancel button"));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        err << "usage: ambrix-screenshots <scenario file> <output folder>\n";
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.path())) {
        err << "ambrix-screenshots: cannot make " << out.path() << "\n";
        return 1;
    }

    // The fleet on a free loopback block, so that a demo fleet already running is not in the way.
    zel::simfleet::SimFleet::Options options;
    options.scenarioFile = args.at(0);
    zel::simfleet::SimFleet fleet(options);
    QString error;
    if (!fleet.start(&error)) {
        err << "ambrix-screenshots: the simulated fleet did not start: " << error << "\n";
        return 1;
    }
    // Held until the console shows the robots.
    fleet.holdMotion(true);

    initSceneResources();
    Console::prepareApplication();
    int result = 1;
    {
        Console console;
        if (console.load()) {
            auto *window = qobject_cast<QQuickWindow *>(console.engine()->rootObjects().value(0));
            if (window && QTest::qWaitForWindowExposed(window)) {
                Walk walk(window, &fleet, out);
                walk.run();
                result = walk.failed() ? 1 : 0;
            }
        }
    }
    return result;
}
