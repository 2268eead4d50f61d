// The main toolbar: its row of buttons and the version above it, the list buttons, the
// settings popover, the tooltips, and the connect button as the indicator of the fleet-master
// connection, ending with a screenshot of the main window connected to the simulated fleet.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"

#include "srcs/robots/mycom.h"

#include <QDir>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

using namespace scenetesting;

class TestMainToolbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void layout();
    void jobListButtonFollowsSetting();
    void listButtons();
    void helpButton_data();
    void helpButton();
    void indicatorBar_data();
    void indicatorBar();
    void modeChangeClosesJobList();
    void settingsButton();
    void tooltips_data();
    void tooltips();
    void connectionIndicator_data();
    void connectionIndicator();
    void connectedScreenshot();
    void hoverFollowsThePointer();

private:
    QQuickItem *item(const char *objectName) const { return m_scene.item(QLatin1String(objectName)); }
    QVariant windowProperty(const char *name) const { return m_scene.window()->property(name); }
    void setWindowProperty(const char *name, const QVariant &value) { m_scene.window()->setProperty(name, value); }
    void setShowJobList(bool show);
    // What a picture of the window shows where the connecting sprite stands.
    QImage spriteIn(const QImage &shot) const;

    SceneFixture m_scene;
    // The sprite as first shown, before any connection status: its first frame, still.
    QImage m_stillSprite;
};

namespace {

// The buttons from the right end of the row leftwards.
const char *const Row[] = {"helpButton", "connectButton", "mapManagementButton", "editNavMap",
                           "editPathNetwork", "settingsButton", "veldoListButton", "jobListButton"};

} // namespace

void TestMainToolbar::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(item("mainToolbar"));
    for (const char *button : Row)
        QVERIFY2(item(button), button);
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    m_stillSprite = spriteIn(m_scene.window()->grabWindow());
}

QImage TestMainToolbar::spriteIn(const QImage &shot) const
{
    const QQuickItem *sprite = item("connectingSprite");
    const QRectF place = sprite->mapRectToScene(QRectF(0, 0, sprite->width(), sprite->height()));
    const qreal ratio = shot.devicePixelRatio();
    return shot.copy(QRectF(place.topLeft() * ratio, place.size() * ratio).toAlignedRect());
}

void TestMainToolbar::cleanup()
{
    setWindowProperty("userInteractionMode", 0);
    setWindowProperty("popoverMode", 0);
    setWindowProperty("visibleListView", 0);
    setShowJobList(true);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestMainToolbar::setShowJobList(bool show)
{
    evaluate(item("mainToolbar"), QStringLiteral("AppSettings.showJobList = %1").arg(show ? "true" : "false"));
}

void TestMainToolbar::layout()
{
    const QQuickItem *toolbar = item("mainToolbar");
    const QQuickItem *mainItem = item("mainItem");
    QCOMPARE(toolbar->height(), 75.0);
    QCOMPARE(toolbar->mapToScene(QPointF(0, toolbar->height())).y(), mainItem->height());
    QCOMPARE(toolbar->width(), mainItem->width());

    qreal right = toolbar->width();
    for (const char *name : Row) {
        const QQuickItem *button = item(name);
        QVERIFY2(button->isVisible(), name);
        QCOMPARE(button->width(), 75.0);
        QCOMPARE(button->height(), 75.0);
        QCOMPARE(button->x() + button->width(), right);
        QCOMPARE(button->y() + button->height(), toolbar->height());
        right = button->x();
    }

    // The version stands just above the right end of the row.
    const QQuickItem *version = item("versionLabel");
    QCOMPARE(version->property("text").toString(), QStringLiteral("2.4.2"));
    QCOMPARE(version->x() + version->width(), toolbar->width() - 5);
    QCOMPARE(version->y() + version->height(), -5.0);
}

void TestMainToolbar::jobListButtonFollowsSetting()
{
    const QQuickItem *jobs = item("jobListButton");
    const qreal robotsX = item("veldoListButton")->x();
    setShowJobList(false);
    QVERIFY(!jobs->isVisible());
    QCOMPARE(item("veldoListButton")->x(), robotsX);

    // An open job list closes with its button.
    setShowJobList(true);
    QVERIFY(jobs->isVisible());
    click(m_scene.window(), jobs);
    QCOMPARE(windowProperty("visibleListView").toInt(), 2);
    setShowJobList(false);
    QCOMPARE(windowProperty("visibleListView").toInt(), 0);
}

void TestMainToolbar::listButtons()
{
    const struct
    {
        const char *button;
        int list; // shown after the click
    } steps[] = {{"veldoListButton", 1}, {"jobListButton", 2}, {"jobListButton", 0},
                 {"jobListButton", 2}, {"veldoListButton", 1}, {"veldoListButton", 0}};
    for (const auto &step : steps) {
        click(m_scene.window(), item(step.button));
        QCOMPARE(windowProperty("visibleListView").toInt(), step.list);
        QCOMPARE(item("veldoListButton")->property("selected").toBool(), step.list == 1);
        QCOMPARE(item("jobListButton")->property("selected").toBool(), step.list == 2);
        QCOMPARE(item("robotListView")->isVisible(), step.list != 0);
        QCOMPARE(item("robotList")->isVisible(), step.list == 1);
        QCOMPARE(item("jobList")->isVisible(), step.list == 2);
    }
}

// The help pages open in the desktop's handler, which the test's platform records; where the
// desktop has none, a notice names the page that could not be opened.
void TestMainToolbar::helpButton_data()
{
    QTest::addColumn<bool>("handled");
    QTest::newRow("opened") << true;
    QTest::newRow("no handler") << false;
}

void TestMainToolbar::helpButton()
{
    QFETCH(bool, handled);
    RecordingPlatform &platform = m_scene.environment().platform();
    QList<QUrl> &opened = platform.opened;
    opened.clear();
    platform.opens = handled;
    const auto restore = qScopeGuard([&] { platform.opens = true; });
    if (!handled)
        SceneWarnings::expect(QStringLiteral("The desktop opened nothing for the help pages"));
    click(m_scene.window(), item("helpButton"));
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.constFirst().isLocalFile());
    QVERIFY2(opened.constFirst().path().endsWith(QLatin1String("/index.html")), qPrintable(opened.constFirst().toString()));
    QVERIFY(!item("helpButton")->property("selected").toBool());
    QQuickItem *box = latestMessageBox(m_scene);
    QCOMPARE(box != nullptr, !handled);
    if (box) {
        QVERIFY2(box->property("text").toString().contains(opened.constFirst().toLocalFile()),
                 qPrintable(box->property("text").toString()));
        click(m_scene, child(box, "acceptImage"));
        QTRY_VERIFY(messageBoxes(m_scene).isEmpty());
    }
}

// The selection bar of a mode button along its bottom or left edge, light green while marked.
void TestMainToolbar::indicatorBar_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<QRectF>("bar");
    QTest::newRow("bottom") << int(Qt::BottomEdge) << QRectF(10, 67, 55, 5);
    QTest::newRow("left") << int(Qt::LeftEdge) << QRectF(3, 10, 5, 55);
}

void TestMainToolbar::indicatorBar()
{
    QFETCH(int, edge);
    QFETCH(QRectF, bar);
    QQuickItem *button = item("veldoListButton");
    const QQuickItem *indicator = button->findChild<QQuickItem *>(QStringLiteral("indicator"));
    QVERIFY(indicator);
    button->setProperty("orientation", edge);
    QCOMPARE(QRectF(indicator->position(), indicator->size()), bar);
    QCOMPARE(indicator->property("color").value<QColor>(), QColor("grey"));
    setWindowProperty("visibleListView", 1);
    QCOMPARE(indicator->property("color").value<QColor>(), QColor("lightgreen"));
    button->setProperty("orientation", int(Qt::BottomEdge));
}

// Every mode change hides the toolbar, which closes an open job list; an open robot list stays.
void TestMainToolbar::modeChangeClosesJobList()
{
    for (const int list : {2, 1}) {
        setWindowProperty("visibleListView", list);
        click(m_scene.window(), item("mapManagementButton"));
        QCOMPARE(windowProperty("userInteractionMode").toInt(), 10);
        QVERIFY(!item("mainToolbar")->isVisible());
        click(m_scene.window(), item("acceptButton"));
        QCOMPARE(windowProperty("userInteractionMode").toInt(), 0);
        QVERIFY(item("mainToolbar")->isVisible());
        QCOMPARE(windowProperty("visibleListView").toInt(), list == 2 ? 0 : 1);
    }
}

void TestMainToolbar::settingsButton()
{
    QQuickItem *settings = item("settingsButton");
    click(m_scene.window(), settings);
    QCOMPARE(windowProperty("popoverMode").toInt(), 1);
    QVERIFY(settings->property("selected").toBool());
    const QRectF caller = settings->mapRectToItem(item("mainItem"), QRectF(0, 0, settings->width(), settings->height()));
    QCOMPARE(windowProperty("popoverCallerRect").toRectF(), caller);

    // The open popover's area lies over the toolbar: the next click closes the popover, the one
    // after that opens it again.
    if (item("popoverArea")->childItems().isEmpty())
        QSKIP("the popover area is not built yet");
    click(m_scene.window(), settings);
    QCOMPARE(windowProperty("popoverMode").toInt(), 0);
    QVERIFY(!settings->property("selected").toBool());
    click(m_scene.window(), settings);
    QCOMPARE(windowProperty("popoverMode").toInt(), 1);
}

void TestMainToolbar::tooltips_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("property"); // a window property that marks the button, or none
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("help") << "helpButton" << QString() << 0 << "Show help pages.";
    QTest::newRow("connect") << "connectButton" << QString() << 0 << "Show the Connect dialog.";
    QTest::newRow("connect open") << "connectButton" << "popoverMode" << 2 << "Hide the Connect dialog.";
    QTest::newRow("map management") << "mapManagementButton" << QString() << 0 << "Show the Map Management dialog.";
    QTest::newRow("navigation map") << "editNavMap" << QString() << 0 << "Show the Navigation Map Editor.";
    QTest::newRow("path network") << "editPathNetwork" << QString() << 0 << "Show the Path Network and Pose Editor.";
    QTest::newRow("settings") << "settingsButton" << QString() << 0 << "Show the settings dialog.";
    QTest::newRow("settings open") << "settingsButton" << "popoverMode" << 1 << "Hide the settings dialog.";
    QTest::newRow("robots") << "veldoListButton" << QString() << 0 << "Show a List of Registered Veldos.";
    QTest::newRow("robots open") << "veldoListButton" << "visibleListView" << 1 << "Hide a List of Registered Veldos.";
    QTest::newRow("jobs") << "jobListButton" << QString() << 0 << "Show a List of Jobs.";
    QTest::newRow("jobs open") << "jobListButton" << "visibleListView" << 2 << "Hide a List of Jobs.";
}

void TestMainToolbar::tooltips()
{
    QFETCH(QString, button);
    QFETCH(QString, property);
    QFETCH(int, value);
    QFETCH(QString, text);
    if (!property.isEmpty())
        setWindowProperty(property.toLatin1().constData(), value);
    QObject *b = m_scene.item(button);
    QCOMPARE(evaluate(b, QStringLiteral("ToolTip.text")).toString(), text);
    QCOMPARE(evaluate(b, QStringLiteral("ToolTip.delay")).toInt(), 1000);
    QCOMPARE(evaluate(b, QStringLiteral("ToolTip.timeout")).toInt(), 10000);
}

namespace {

QString look(const QQuickItem *sprite, const QQuickItem *connected, int status)
{
    return QStringLiteral("%1: sprite %2 %3, connected %4")
        .arg(status)
        .arg(sprite->isVisible() ? "shown" : "hidden")
        .arg(sprite->property("running").toBool() ? "running" : "still")
        .arg(connected->isVisible() ? "shown" : "hidden");
}

} // namespace

void TestMainToolbar::connectionIndicator_data()
{
    const QString connecting = QStringLiteral("1: sprite shown running, connected hidden");
    const QString connected = QStringLiteral("2: sprite hidden still, connected shown");
    const QString disconnected = QStringLiteral("0: sprite shown still, connected hidden");
    // The peer the console connects to, or "signalled" for the statuses told to the button one
    // by one, and the looks as each status is signalled.
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("before any status") << QString() << QStringList();
    // It takes the connection and never greets, as a server of another kind would: the attempt
    // runs until the console gives up on it, the sprite with it.
    QTest::newRow("failed connect") << "silent" << QStringList({connecting, disconnected});
    // Connected after the sprite has left its first frame.
    QTest::newRow("0, 1, 2, 0") << "signalled" << QStringList({disconnected, connecting, connected, disconnected});
    QTest::newRow("connected, then closed") << "fleet master" << QStringList({connecting, connected, disconnected});
}

// Before any status the sprite stands still on its first frame. It runs while connecting, hides
// behind the connected picture once connected, and when the connection fails or ends it stands
// still on its first frame again, wherever its run had taken it. The looks are read as each
// status is signalled, so a short-lived one is seen as well.
void TestMainToolbar::connectionIndicator()
{
    QFETCH(QString, peer);
    QFETCH(QStringList, seen);
    QQuickItem *button = item("connectButton");
    QQuickItem *sprite = item("connectingSprite");
    const QQuickItem *connected = item("connectedImage");
    const auto frame = [sprite] { return sprite->property("currentFrame").toInt(); };
    MyCom *com = MyCom::instance();
    const auto status = [com] { return com->connectionStatus(); };

    QStringList looks;
    const auto record = [&](int signalled) {
        const QString now = look(sprite, connected, signalled);
        if (looks.isEmpty() || looks.last() != now)
            looks << now;
    };
    const QMetaObject::Connection watch = connect(com, &MyCom::connectionStatusChanged, this, record);
    const QString address = com->serverAddress();
    const auto restore = qScopeGuard([&] {
        disconnect(watch);
        // The tests after this one connect to the fleet master directly.
        com->setServerAddress(m_scene.fleet() ? m_scene.fleet()->masterEndpoint() : address);
    });

    if (peer == QLatin1String("silent")) {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        int ends = 0; // that the console reports
        QObject here; // goes first, and the counting with it
        connect(com, &MyCom::connectionStatusChanged, &here,
                [&ends](int reported) { ends += reported == MyCom::NotConnected; });
        com->setServerAddress(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        com->establishConnection();
        // The console gives up on a peer that does not greet, and reports it. The peer did take
        // the connection, whose close the console reports once more, at once or, on a loaded
        // machine, some ticks later: only then is the attempt over. A later row that tells the
        // button statuses itself would otherwise see that report stop the sprite it had started.
        QTRY_COMPARE_WITH_TIMEOUT(ends, 2, Wait);
        QCOMPARE(status(), int(MyCom::NotConnected));
        QVERIFY(silent.hasPendingConnections());
    } else if (peer == QLatin1String("signalled")) {
        const auto signal = [&](int connectionStatus) {
            QVERIFY(QMetaObject::invokeMethod(button, "showStatus", Q_ARG(QVariant, connectionStatus)));
            record(connectionStatus);
        };
        signal(0);
        signal(1);
        // However long the sprite takes to move on. Stopped, it never would: a status the
        // console reports meanwhile stops it, and the looks show which.
        QTRY_VERIFY_WITH_TIMEOUT(frame() > 0 || !sprite->property("running").toBool(), Wait);
        QVERIFY2(frame() > 0, qPrintable(QStringLiteral("stopped on its first frame: ") + looks.join(QLatin1String("; "))));
        signal(2);
        signal(0);
    } else if (peer == QLatin1String("fleet master")) {
        QString error;
        if (!m_scene.fleet())
            QVERIFY2(m_scene.startFleet(&error), qPrintable(error));
        com->setServerAddress(m_scene.fleet()->masterEndpoint());
        com->establishConnection();
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MyCom::Connected), Wait);
        com->closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(status(), int(MyCom::NotConnected), Wait);
    }

    const QImage shot = m_scene.window()->grabWindow();
    if (!peer.isEmpty())
        saveScreenshot(shot, QStringLiteral("toolbar-after-") + QString::fromLatin1(QTest::currentDataTag())
                                                                    .replace(QLatin1String(", "), QLatin1String("-"))
                                                                    .replace(QLatin1Char(' '), QLatin1Char('-')));
    QCOMPARE(looks, seen);
    QVERIFY(sprite->isVisible());
    QVERIFY(!sprite->property("running").toBool());
    QCOMPARE(frame(), 0);
    QVERIFY(!connected->isVisible());
    // And the window shows it so.
    QCOMPARE(spriteIn(shot), m_stillSprite);
}

void TestMainToolbar::connectedScreenshot()
{
    MyCom *com = MyCom::instance();
    if (!m_scene.fleet()) {
        QString error;
        QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    } else {
        com->establishConnection();
    }
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::Connected), Wait);
    // The next test opens the editor, which a site still to come would end.
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteDocumentsRead(), Wait);
    const QQuickItem *connected = item("connectedImage");
    QTRY_VERIFY_WITH_TIMEOUT(connected->isVisible(), Wait);
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));

    const QImage shot = m_scene.window()->grabWindow();
    saveScreenshot(shot, QStringLiteral("mainwindow-connected"));

    // The connected picture: its light-green plug body sits a fifth in from the button's left.
    const QPoint plug = connected->mapToScene(QPointF(connected->width() * 0.31, connected->height() / 2)).toPoint();
    const QColor atPlug = shot.pixelColor(plug * shot.devicePixelRatio());
    QVERIFY2(atPlug.green() > 200 && atPlug.red() < atPlug.green() && atPlug.blue() < atPlug.green(),
             qPrintable(atPlug.name()));

    // The version: white text just above the toolbar's right end, over the light-blue background.
    const QQuickItem *version = item("versionLabel");
    const QRect label = version->mapRectToScene(QRectF(0, 0, version->width(), version->height())).toAlignedRect();
    bool white = false;
    for (int y = label.top(); y <= label.bottom() && !white; ++y) {
        for (int x = label.left(); x <= label.right() && !white; ++x) {
            const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
            white = c.red() > 240 && c.green() > 240 && c.blue() > 240;
        }
    }
    QVERIFY(white);
    QCOMPARE(version->property("text").toString(), QStringLiteral("2.4.2"));
}

// The toolbar's buttons look hovered only while the pointer is over them. A message box opened
// under the pointer takes the hover from the button below it; so it does when the toolbar comes
// back under a resting pointer together with the box, as when the connection is lost in an
// editor, whose big accept button covers the place of the help button. Once the box is closed
// and the pointer has gone, the button shows its normal colour; over it again, it is hovered.
void TestMainToolbar::hoverFollowsThePointer()
{
    QQuickWindow *window = m_scene.window();
    QVERIFY(QTest::qWaitForWindowExposed(window, zel::test::patience()));
    QQuickItem *button = item("helpButton");
    const QColor normal(button->property("backgroudColor").toString());
    const QColor hovered(button->property("hoveredColor").toString());
    const auto colour = [button] { return button->property("color").value<QColor>(); };
    // Closes the box as the operator does, with the pointer.
    const auto closeBox = [&] {
        QQuickItem *box = nullptr;
        if (!QTest::qWaitFor([&] { return (box = latestMessageBox(m_scene)) != nullptr; }, Wait))
            return false;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(child(box, QStringLiteral("acceptImage"))));
        return QTest::qWaitFor([&] { return messageBoxes(m_scene).isEmpty(); }, Wait);
    };
    const QString notice = QStringLiteral("showNotice(\"Covering the toolbar.\")");

    QTest::mouseMove(window, centreOf(button));
    QTRY_COMPARE(colour(), hovered);
    evaluate(window, notice);
    QTRY_COMPARE(colour(), normal);
    QVERIFY(closeBox());
    QTest::mouseMove(window, QPoint(10, 10));
    QTRY_COMPARE(colour(), normal);

    setWindowProperty("userInteractionMode", 5);
    QTest::mouseMove(window, centreOf(button));
    evaluate(window, QStringLiteral("userInteractionMode = 0; ") + notice);
    QVERIFY(button->isVisible());
    QTRY_COMPARE(colour(), normal);
    QVERIFY(closeBox());
    QTest::mouseMove(window, QPoint(10, 10));
    QTRY_COMPARE(colour(), normal);

    QTest::mouseMove(window, centreOf(button));
    QTRY_COMPARE(colour(), hovered);
    QTest::mouseMove(window, QPoint(10, 10));
    QTRY_COMPARE(colour(), normal);

    // Back under the resting pointer with nothing over it, the button is hovered.
    setWindowProperty("userInteractionMode", 5);
    QTest::mouseMove(window, centreOf(button));
    setWindowProperty("userInteractionMode", 0);
    QTRY_COMPARE(colour(), hovered);
    QTest::mouseMove(window, QPoint(10, 10));
    QTRY_COMPARE(colour(), normal);
}

SCENE_TEST_MAIN(TestMainToolbar)
#include "tst_maintoolbar.moc"
