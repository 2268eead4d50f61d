// The robot list, the job list and a robot's log manager in the running main window, beside
// the simulated fleet: power-off of one robot, deleting a job, a log download step by step,
// and a robot's log names shown as text.

#include "tests/qml/dialogtesting.h"

#include "simfleet/document.h"
#include "simfleet/robotassets.h"
#include "srcs/base/noticeboard.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/veldosmartlog.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace scenetesting;

// Records every value a property of a document takes.
class PropertyRecorder : public QObject
{
    Q_OBJECT

public:
    PropertyRecorder(QObject *object, const char *name)
        : m_property(object, QString::fromLatin1(name))
    {
        m_property.connectNotifySignal(this, SLOT(record()));
    }
    QStringList values;

public slots:
    void record() { values << m_property.read().toString(); }

private:
    QQmlProperty m_property;
};

// A loopback HTTP server that records the path of every request and answers each with a
// small picture: an address that a scene must not fetch from, and one that a test fetches
// from itself to know that an earlier fetch would have arrived.
class RequestRecorder : public QObject
{
    Q_OBJECT

public:
    RequestRecorder()
    {
        QBuffer png(&m_picture);
        png.open(QIODevice::WriteOnly);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(&png, "PNG");
        connect(&m_server, &QTcpServer::newConnection, this, &RequestRecorder::accept);
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    int connections = 0;
    QStringList paths;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    }
    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll().left(4096 - request.size());
        if (!request.contains("\r\n\r\n"))
            return;
        paths << QString::fromLatin1(request.split(' ').value(1));
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(m_picture.size()) + "\r\n\r\n" + m_picture);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_picture;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

namespace {

// The text item of the tool tip on screen, or nullptr while none shows: the content of the
// visible tool tip among the popups of the window's overlay.
QQuickItem *shownToolTipText(QQuickItem *item)
{
    for (QQuickItem *c : item->childItems()) {
        if (!c->isVisible())
            continue;
        if (c->inherits("QQuickPopupItem") && c->parent() && c->parent()->inherits("QQuickToolTip"))
            return c->property("contentItem").value<QQuickItem *>();
        if (QQuickItem *text = shownToolTipText(c))
            return text;
    }
    return nullptr;
}

// A text item shows its text as it is: laid out in its font, the text takes the room of its
// characters (up to the item's width, where it elides). Markup taken as markup takes other
// room: a tag drawn as what it does, an entity as its character, a picture in place of its tag.
void verifyShownAsText(QQuickItem *item, const QString &text)
{
    QVERIFY(item);
    QCOMPARE(item->property("text").toString(), text);
    const QFontMetricsF metrics(item->property("font").value<QFont>());
    const bool elides = item->property("elide").toInt() != Qt::ElideNone;
    const qreal room = metrics.horizontalAdvance(elides ? metrics.elidedText(text, Qt::ElideRight, item->width()) : text);
    const qreal shown = item->property("contentWidth").toReal();
    QVERIFY2(qAbs(shown - room) < 1, qPrintable(QString("%1 px shown for %2 px of text").arg(shown).arg(room)));
}

} // namespace

class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void robotListFollowsTheFleet();
    void powerOffReachesOnlyThatRobot();
    void jobList();
    void lampTipGoesWithTheLogManager();
    void logManagerDownloadsALog();
    void logManagerShowsAnError();
    void logNameShownAsText_data();
    void logNameShownAsText();
    void deleteActsOnTheRowAimedAt_data();
    void deleteActsOnTheRowAimedAt();
    void logManagerTakesItsClicks_data();
    void logManagerTakesItsClicks();
    void logDownloadEndShown_data();
    void logDownloadEndShown();

private:
    // Opens the log manager of the fleet's first robot and waits for its log list.
    void openLogManager(QPointer<QQuickItem> *page);
    // The fleet master's job list becomes these jobs; waits until the job list shows them.
    void showJobs(const QList<int> &ids);
    // Waits until the fleet master has the commands sent so far: a command sent now has come.
    bool commandsSettled();

    QQuickItem *robotEntry(int robotId)
    {
        return child(sceneItem(m_scene, "robotList"), QString("robotEntry_%1").arg(robotId));
    }

    SceneFixture m_scene;
};

void TestLists::initTestCase()
{
    QVERIFY(m_scene.start());
    // Before the fleet: the robot list says it is empty.
    m_scene.window()->setProperty("visibleListView", 1);
    QQuickItem *robots = sceneItem(m_scene, "robotList");
    QTRY_VERIFY(robots->isVisible());
    QVERIFY(child(robots, "emptyText")->isVisible());
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    const int count = m_scene.fleet()->robotCount();
    QTRY_COMPARE_WITH_TIMEOUT(RobotContainer::instance()->count(), count, Wait);
}

void TestLists::cleanup()
{
    for (QQuickItem *box : messageBoxes(m_scene))
        delete box;
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestLists::robotListFollowsTheFleet()
{
    setWindowProperty(m_scene, "visibleListView", 1);
    QQuickItem *robots = sceneItem(m_scene, "robotList");
    QTRY_VERIFY(!child(robots, "emptyText")->isVisible());
    const int robotId = m_scene.fleet()->robotId(0);
    QQuickItem *entry = robotEntry(robotId);
    QVERIFY(entry);
    QCOMPARE(entry->height(), 35.0);
    QQuickItem *address = child(entry, "addressText");
    QVERIFY(!address->isVisible());

    click(m_scene, child(entry, "robotnoImageItem"));
    QCOMPARE(entry->property("state").toString(), QStringLiteral("Detail"));
    QTRY_VERIFY(address->isVisible());
    Robot *robot = RobotContainer::instance()->findRobot(robotId);
    QCOMPARE(address->property("text").toString(), "Address: " + robot->address());
    // Every detail row fits in the expanded entry, the job state's too.
    QQuickItem *jobState = child(entry, "jobStateText");
    QVERIFY(jobState->mapToItem(entry, QPointF(0, jobState->height())).y() <= entry->height());
    // The pose follows the robot as it moves.
    QQuickItem *pose = child(entry, "poseText");
    const QString before = pose->property("text").toString();
    QTRY_VERIFY_WITH_TIMEOUT(pose->property("text").toString() != before, Wait);

    click(m_scene, child(entry, "robotnoImageItem"));
    QTRY_COMPARE(entry->height(), 35.0);
}

void TestLists::powerOffReachesOnlyThatRobot()
{
    setWindowProperty(m_scene, "visibleListView", 1);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    const int target = 1;
    const int robotId = fleet->robotId(target);
    QTRY_VERIFY_WITH_TIMEOUT(RobotContainer::instance()->findRobot(robotId)->robotCom()->isConnected(), Wait);
    QQuickItem *powerOff = child(robotEntry(robotId), "powerOff");

    // Cancelled: nothing is sent.
    click(m_scene, powerOff);
    QQuickItem *box = latestMessageBox(m_scene);
    QVERIFY(box);
    QVERIFY(box->property("text").toString().contains(QString("robot %1 ?").arg(robotId)));
    click(m_scene, child(box, "cancelImage"));
    QTRY_VERIFY(messageBoxes(m_scene).isEmpty());

    click(m_scene, powerOff);
    box = latestMessageBox(m_scene);
    QVERIFY(box);
    click(m_scene, child(box, "acceptImage"));
    QVERIFY(fleet->waitForFrames(QStringLiteral("set_shutdown"), 1, Wait, target));
    QCOMPARE(fleet->frames(QStringLiteral("set_shutdown"), target).size(), 1);
    for (int i = 0; i < fleet->robotCount(); ++i) {
        if (i != target)
            QCOMPARE(fleet->frames(QStringLiteral("set_shutdown"), i).size(), 0);
    }
}

void TestLists::jobList()
{
    setWindowProperty(m_scene, "visibleListView", 2);
    QQuickItem *jobs = sceneItem(m_scene, "jobList");
    QTRY_VERIFY(jobs->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(JobContainer::instance()->count() > 0, Wait);
    QVERIFY(!child(jobs, "emptyText")->isVisible());
    QQuickItem *entry = child(jobs, "jobEntry_11");
    QVERIFY(entry);
    click(m_scene, child(entry, "jobImageItem"));
    QQuickItem *details = child(entry, "jobPropertiesItem");
    QTRY_VERIFY(details->isVisible());
    const QModelIndex row = JobContainer::instance()->index(JobContainer::instance()->rowFromId(11));
    const QStringList keys = row.data(JobContainer::JobKeysRole).toStringList();
    const QVariantList values = row.data(JobContainer::JobValuesRole).toList();
    QVERIFY(!keys.isEmpty());
    const QStringList lines = details->property("text").toString().split('\n');
    QCOMPARE(lines.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(lines.at(i), keys.at(i) + ": " + values.at(i).toString());
    QVERIFY(entry->height() >= details->mapToItem(entry, QPointF(0, details->height())).y());

    // Deleted at once, without a question, once the row has shown its job for a reaction time.
    m_scene.fleet()->clearFrames();
    QTRY_VERIFY_WITH_TIMEOUT(entry->property("steady").toBool(), Wait);
    click(m_scene, child(entry, "deleteJob"));
    QVERIFY(messageBoxes(m_scene).isEmpty());
    QVERIFY(waitForFleetCommand(m_scene, QStringLiteral("DeleteJob 11")));
    QTRY_VERIFY_WITH_TIMEOUT(!child(jobs, "jobEntry_11"), Wait);
}

void TestLists::openLogManager(QPointer<QQuickItem> *opened)
{
    setWindowProperty(m_scene, "visibleListView", 1);
    const int robotId = m_scene.fleet()->robotId(0);
    Robot *robot = RobotContainer::instance()->findRobot(robotId);
    QTRY_VERIFY_WITH_TIMEOUT(robot->robotCom()->isConnected(), Wait);
    click(m_scene, child(robotEntry(robotId), "lampMouse"));
    QPointer<QQuickItem> page = sceneItem(m_scene, "page");
    QVERIFY(page);
    QCOMPARE(child(page, "logManagerTitle")->property("text").toString(), QString("Logs of robot %1").arg(robotId));

    // The robot answers once its connection has subscribed to the answers.
    QQuickItem *list = child(page, "logListView");
    QDeadlineTimer deadline(Wait);
    while (list->property("count").toInt() == 0 && !deadline.hasExpired()) {
        robot->getLogList();
        QTest::qWait(200);
    }
    QVERIFY(list->property("count").toInt() > 0);
    QTRY_VERIFY(child(list, "downloadButton"));
    *opened = page;
}

// The lamp's state tip does not stay over the log manager its click opens.
void TestLists::lampTipGoesWithTheLogManager()
{
    setWindowProperty(m_scene, "visibleListView", 1);
    QQuickItem *lamp = child(robotEntry(m_scene.fleet()->robotId(0)), "lampMouse");
    QVERIFY(lamp);
    QTRY_VERIFY(lamp->isVisible());
    QQmlExpression tipShown(qmlContext(lamp), lamp, QStringLiteral("ToolTip.visible"));
    QTest::mouseMove(m_scene.window(), QPoint(5, 5));
    QTest::mouseMove(m_scene.window(), centreOf(lamp));
    QTRY_VERIFY(tipShown.evaluate().toBool());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, centreOf(lamp));
    QPointer<QQuickItem> page = sceneItem(m_scene, "page");
    QVERIFY(page);
    const auto restore = qScopeGuard([&] {
        QTest::mouseMove(m_scene.window(), QPoint(5, 5));
        delete page;
    });
    QVERIFY(!tipShown.evaluate().toBool());
    QVERIFY(!tipShown.hasError());
}

void TestLists::logManagerDownloadsALog()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    QPointer<QQuickItem> page;
    openLogManager(&page);
    QVERIFY(page);
    QQuickItem *list = child(page, "logListView");
    QQuickItem *download = child(list, "downloadButton");

    QQuickItem *progress = child(page, "progressItem");
    QQuickItem *show = child(progress, "showButton");
    PropertyRecorder texts(progress, "text");
    fleet->setLogStepping(true);
    click(m_scene, download);
    // Compressing: the file the robot adds.
    QTRY_VERIFY_WITH_TIMEOUT(fleet->isWaitingForLogRelease(0), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!texts.values.isEmpty(), Wait);
    QVERIFY(progress->isVisible());
    QVERIFY(!list->isEnabled());
    QVERIFY2(texts.values.last().startsWith("adding robot-"), qPrintable(texts.values.last()));
    QVERIFY(!show->isVisible());
    // The robot's next step: a percentage.
    fleet->releaseLogStep(0);
    QTRY_COMPARE_WITH_TIMEOUT(progress->property("text").toString(), QStringLiteral("0%"), Wait);
    fleet->releaseLogStep(0);
    fleet->setLogStepping(false);
    QTRY_COMPARE_WITH_TIMEOUT(progress->property("text").toString(), QStringLiteral("Log downloaded to"), Wait);
    QCOMPARE(texts.values.first().left(13), QStringLiteral("adding robot-"));
    QCOMPARE(texts.values.mid(1, 1), QStringList{"0%"});
    QCOMPARE(progress->property("progress").toReal(), 1.0);
    const QString path = progress->property("fullFilePath").toString();
    QTRY_VERIFY(show->isVisible());
    QCOMPARE(show->property("text").toString(), path);
    QVERIFY(path.startsWith(m_scene.environment().downloadFolder()));
    // A path of two lines and more (a folder or a log name with spaces) lies below the text
    // that introduces it, not under it.
    {
        QQuickItem *status = child(progress, "progressText");
        const QString longPath = m_scene.environment().downloadFolder() + QStringLiteral("/")
                                 + QStringLiteral("log of the robot ").repeated(6) + QStringLiteral(".zip");
        progress->setProperty("fullFilePath", longPath);
        const auto restore = qScopeGuard([&] { progress->setProperty("fullFilePath", path); });
        QQuickItem *label = nullptr;
        for (QQuickItem *item : show->findChildren<QQuickItem *>()) {
            if (item->property("text").toString() == longPath)
                label = item;
        }
        QVERIFY(label);
        QTRY_VERIFY(label->property("lineCount").toInt() >= 2);
        const qreal lines = label->property("contentHeight").toReal();
        const QRectF pathDrawn =
            label->mapRectToScene(QRectF(0, (label->height() - lines) / 2, label->width(), lines));
        const QRectF statusDrawn = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
        QVERIFY2(!pathDrawn.intersects(statusDrawn),
                 qPrintable(QStringLiteral("the path %1,%2 %3x%4, the text %5,%6 %7x%8")
                                .arg(pathDrawn.x()).arg(pathDrawn.y()).arg(pathDrawn.width()).arg(pathDrawn.height())
                                .arg(statusDrawn.x()).arg(statusDrawn.y()).arg(statusDrawn.width()).arg(statusDrawn.height())));
        saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("log-manager-long-path"));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), zel::simfleet::RobotAssets().logArchive);

    const QImage shot = m_scene.window()->grabWindow();
    saveScreenshot(shot, QStringLiteral("log-manager"));
    const qreal dpr = shot.devicePixelRatio();
    // The panel's grey beside the list, and the progress bar filled in green.
    QQuickItem *title = child(page, "logManagerTitle");
    const QPointF panel = title->mapToScene(QPointF(title->width() - 2, 2));
    QCOMPARE(shot.pixelColor((panel * dpr).toPoint()), QColor("#D9DADA"));
    const QPointF bar = progress->mapToScene(QPointF(20, 20));
    QCOMPARE(shot.pixelColor((bar * dpr).toPoint()), QColor("#17a81a"));

    // Showing the file lets the list be used again.
    click(m_scene, show);
    QTRY_VERIFY(list->isEnabled());
    QVERIFY(!progress->isVisible());
    QVERIFY(!show->isVisible());

    // Done asks the robot to stop and closes the page.
    fleet->clearFrames(0);
    click(m_scene, child(page, "doneButton"));
    QTRY_VERIFY(page.isNull());
    QVERIFY(fleet->waitForFrames(QStringLiteral("json_message_with_data_topic_3"), 1, Wait, 0));
}

void TestLists::logManagerShowsAnError()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    QPointer<QQuickItem> page;
    openLogManager(&page);
    QVERIFY(page);
    fleet->setLogFault(0, zel::simfleet::LogFault::ZeroSize);
    SceneWarnings::expect(QStringLiteral("log download of .* stopped"));
    click(m_scene, child(child(page, "logListView"), "downloadButton"));
    QQuickItem *progress = child(page, "progressItem");
    QTRY_VERIFY_WITH_TIMEOUT(progress->property("text").toString().contains("archive of 0 bytes"), Wait);
    // Only the done button is left.
    QVERIFY(!child(progress, "showButton")->isVisible());
    QVERIFY(!child(page, "logListView")->isEnabled());
    fleet->setLogFault(0, zel::simfleet::LogFault::None);
    click(m_scene, child(page, "doneButton"));
    QTRY_VERIFY(page.isNull());
}

void TestLists::logNameShownAsText_data()
{
    // %1: an address on the test's loopback server; %2: a picture on disk.
    QTest::addColumn<QString>("name");
    QTest::newRow("a time, as robots name their logs") << "1700000000";
    QTest::newRow("a picture from an address") << "<img src=\"%1\">";
    QTest::newRow("a picture from a file") << "<img src=\"%2\">";
    QTest::newRow("tags and entities") << "<b>bold</b> &amp; <i>a</i> & b";
}

void TestLists::logNameShownAsText()
{
    QFETCH(QString, name);
    RequestRecorder server;
    QVERIFY(server.listen());
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("x.png"));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(picture));
    name.replace(QLatin1String("%1"), server.url(QStringLiteral("/x.png")))
        .replace(QLatin1String("%2"), QUrl::fromLocalFile(picture).toString());

    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    QPointer<QQuickItem> page;
    openLogManager(&page);
    QVERIFY(page);
    const auto restore = qScopeGuard([&] {
        QTest::mouseMove(m_scene.window(), QPoint(5, 5));
        fleet->setLogNames(0, {});
        delete page;
    });
    // The robot's answers come in the order asked: once the list is the one asked for now,
    // no earlier answer replaces it.
    fleet->setLogNames(0, {name});
    RobotContainer::instance()->findRobot(fleet->robotId(0))->getLogList();
    QQuickItem *list = child(page, "logListView");
    const QString entryText = "*" + name + " robot";
    QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() == 1 && child(list, "logNameText")
                                 && child(list, "logNameText")->property("text").toString() == entryText,
                             Wait);
    verifyShownAsText(child(list, "logNameText"), entryText);
    if (QTest::currentTestFailed())
        return;

    // The pointer comes to rest on the download button: its tool tip names the log.
    QQuickItem *download = child(list, "downloadButton");
    QTest::mouseMove(m_scene.window(), QPoint(5, 5));
    QTest::mouseMove(m_scene.window(), centreOf(download));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const QString tip = "Download " + name;
    QQuickItem *tipText = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tipText = shownToolTipText(m_scene.window()->contentItem()))
                                 && tipText->property("text").toString() == tip,
                             Wait);
    QVERIFY(waitForFrameShown(m_scene.window()));
    saveScreenshot(m_scene.window()->grabWindow(), "log-name-" + tag);

    // Nothing was fetched: a picture the scene loads after the tip was drawn, from the same
    // server, arrives, and it is all the server was asked for.
    const QString sentinel = "/sentinel-" + tag + ".png";
    QScopedPointer<QObject> sentinelImage(makeObject(m_scene, QString("import QtQuick 2.15\nImage { source: \"%1\" }")
                                                          .arg(server.url(sentinel)).toUtf8()));
    QVERIFY(sentinelImage);
    QTRY_COMPARE_WITH_TIMEOUT(sentinelImage->property("status").toInt(), 1, Wait); // Image.Ready
    QCOMPARE(server.paths, QStringList{sentinel});
    QCOMPARE(server.connections, 1);
    verifyShownAsText(tipText, tip);
}

void TestLists::showJobs(const QList<int> &ids)
{
    QJsonArray jobs;
    for (int id : ids) {
        jobs << QJsonObject{{"id", id}, {"robotid", m_scene.fleet()->robotId(0)}, {"type", "transport"},
                            {"state", "started"}, {"error-state", ""}};
    }
    zel::simfleet::Document list;
    list.topic = QStringLiteral("smartjoblist");
    list.json = zel::simfleet::compactJson(zel::simfleet::dataObject(jobs));
    QVERIFY(m_scene.fleet()->publish(list));
    QQuickItem *view = sceneItem(m_scene, "jobList");
    QTRY_VERIFY_WITH_TIMEOUT(JobContainer::instance()->count() == ids.size()
                                 && std::all_of(ids.cbegin(), ids.cend(),
                                                [&](int id) { return child(view, QString("jobEntry_%1").arg(id)); }),
                             Wait);
}

bool TestLists::commandsSettled()
{
    static int sentinel = 900;
    const QString command = QStringLiteral("EndTask %1").arg(++sentinel);
    return MyAmbrix4::instance()->endTask(sentinel) && waitForFleetCommand(m_scene, command);
}

void TestLists::deleteActsOnTheRowAimedAt_data()
{
    QTest::addColumn<QString>("change"); // when a job comes before the job aimed at
    QTest::newRow("none") << "";
    QTest::newRow("100 ms before the press") << "before the press";
    QTest::newRow("between press and release") << "while pressed";
}

// Rows go by ascending id: a job that comes moves the rows after it, and the delete image of
// another job comes under the pointer. A delete acts on a row that has shown its job there for
// a reaction time, and still does at the release; any other deletes nothing and says so.
void TestLists::deleteActsOnTheRowAimedAt()
{
    QFETCH(QString, change);
    setWindowProperty(m_scene, "visibleListView", 2);
    QQuickItem *view = sceneItem(m_scene, "jobList");
    QTRY_VERIFY(view->isVisible());
    const int reactionTime = view->property("reactionTime").toInt();
    QVERIFY(reactionTime >= 300 && reactionTime <= 1000);
    const auto restore = qScopeGuard([&] { view->setProperty("reactionTime", reactionTime); });
    closeNotices(m_scene);
    NoticeBoard::instance()->dismiss();

    showJobs({20, 30});
    const auto deleteImage = [&](int jobId) { return child(child(view, QString("jobEntry_%1").arg(jobId)), "deleteJob"); };
    // The operator aims at job 30 once its row has stood still for the reaction time.
    QTRY_VERIFY_WITH_TIMEOUT(child(view, "jobEntry_30")->property("steady").toBool(), Wait);
    const QPoint at = centreOf(deleteImage(30));
    QVERIFY(commandsSettled());
    m_scene.fleet()->clearFrames();

    if (change == QLatin1String("before the press")) {
        // However long this machine takes from the change to the press, it takes less.
        view->setProperty("reactionTime", 3600 * 1000);
        showJobs({10, 20, 30});
        // Job 20 stands where job 30 stood.
        QTRY_COMPARE(centreOf(deleteImage(20)), at);
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, at);
    } else if (change == QLatin1String("while pressed")) {
        QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, at);
        showJobs({10, 20, 30});
        QTRY_COMPARE(centreOf(deleteImage(20)), at);
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, at);
    } else {
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QVERIFY(commandsSettled());
    const QStringList deletes = fleetCommands(m_scene).filter(QStringLiteral("DeleteJob"));
    if (change.isEmpty()) {
        QCOMPARE(deletes, QStringList{"DeleteJob 30"});
        QCOMPARE(shownNotice(m_scene), QString());
    } else {
        QCOMPARE(deletes, QStringList());
        QTRY_COMPARE(shownNotice(m_scene), QStringLiteral("The job list changed just before the click: no job was deleted."));
        saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("job-list-changed-") + QString(change).replace(' ', '-'));
        closeNotices(m_scene);
    }
}

void TestLists::logManagerTakesItsClicks_data()
{
    QTest::addColumn<QString>("state");  // "list", "downloading", "downloaded"
    QTest::addColumn<QString>("target"); // the item clicked, by object name
    QTest::addColumn<bool>("reaches");   // the scene below gets the click
    QTest::newRow("beside the panel") << "list" << "page" << true;
    QTest::newRow("the title") << "list" << "logManagerTitle" << false;
    QTest::newRow("a log's name") << "list" << "logNameText" << false;
    QTest::newRow("a download button, disabled") << "downloading" << "downloadButton" << false;
    QTest::newRow("the progress panel") << "downloading" << "progressItem" << false;
    QTest::newRow("the panel of the downloaded log") << "downloaded" << "progressItem" << false;
}

// What the log manager draws takes the clicks that land on it; the scene below gets only those
// beside it.
void TestLists::logManagerTakesItsClicks()
{
    QFETCH(QString, state);
    QFETCH(QString, target);
    QFETCH(bool, reaches);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    QPointer<QQuickItem> page;
    openLogManager(&page);
    QVERIFY(page);
    const auto restore = qScopeGuard([&] {
        fleet->setLogStepping(false);
        fleet->releaseLogStep(0);
        delete page;
    });
    QQuickItem *list = child(page, "logListView");
    QQuickItem *progress = child(page, "progressItem");
    if (state != QLatin1String("list")) {
        fleet->setLogStepping(state == QLatin1String("downloading"));
        click(m_scene, child(list, "downloadButton"));
        if (state == QLatin1String("downloading"))
            QTRY_VERIFY_WITH_TIMEOUT(fleet->isWaitingForLogRelease(0) && !list->isEnabled(), Wait);
        else
            QTRY_COMPARE_WITH_TIMEOUT(progress->property("text").toString(), QStringLiteral("Log downloaded to"), Wait);
        QVERIFY(progress->isVisible());
    }

    // The scene below the page, over the whole window: just beneath the page, beside it.
    QScopedPointer<QObject> below(makeObject(m_scene, "import QtQuick 2.15\n"
                                                      "MouseArea { z: 999; property int presses: 0; onPressed: presses++ }"));
    auto *scene = qobject_cast<QQuickItem *>(below.data());
    QVERIFY(scene);
    QCOMPARE(page->z(), 1000.0);
    scene->setParentItem(page->parentItem());
    scene->setSize(page->parentItem()->size());

    QPoint at;
    if (target == QLatin1String("page")) {
        at = page->mapToScene(QPointF(25, 25)).toPoint(); // inside the page's margin of 50
    } else if (target == QLatin1String("progressItem")) {
        at = progress->mapToScene(QPointF(30, 30)).toPoint(); // on the bar, clear of its text and button
    } else {
        QQuickItem *item = child(page, target);
        QVERIFY(item);
        QVERIFY(item->isVisible());
        QCOMPARE(item->isEnabled(), state == QLatin1String("list"));
        at = centreOf(item);
    }
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(scene->property("presses").toInt(), reaches ? 1 : 0);
    QVERIFY(page);
    // The download ends here: a status of it must not reach the next page.
    if (state == QLatin1String("downloading")) {
        fleet->setLogStepping(false);
        QTRY_COMPARE_WITH_TIMEOUT(progress->property("text").toString(), QStringLiteral("Log downloaded to"), Wait);
    }
}

void TestLists::logDownloadEndShown_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the robot answers") << "answer";
    QTest::newRow("its connection ends") << "connection";
    QTest::newRow("the robot leaves the fleet") << "robot";
}

// A download that ends without its last answer is told, and the log manager is usable again
// (or gone, with its robot); one the robot goes on with keeps its progress shown.
void TestLists::logDownloadEndShown()
{
    QFETCH(QString, end);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    const int robotId = fleet->robotId(0);
    closeNotices(m_scene);
    NoticeBoard::instance()->dismiss();
    QPointer<QQuickItem> page;
    openLogManager(&page);
    QVERIFY(page);
    const zel::simfleet::Document table = fleet->document(QStringLiteral("smartrobotinfo"));
    const auto restore = qScopeGuard([&] {
        fleet->setLogStepping(false);
        fleet->releaseLogStep(0);
        if (end == QLatin1String("robot")) {
            fleet->publish(table);
            fleet->holdDocuments(false);
        }
        delete page;
    });
    QQuickItem *list = child(page, "logListView");
    QQuickItem *progress = child(page, "progressItem");
    fleet->setLogStepping(true);
    click(m_scene, child(list, "downloadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(fleet->isWaitingForLogRelease(0) && !list->isEnabled(), Wait);
    Robot *robot = RobotContainer::instance()->findRobot(robotId);

    if (end == QLatin1String("answer")) {
        PropertyRecorder texts(progress, "text");
        fleet->releaseLogStep(0);
        QTRY_VERIFY_WITH_TIMEOUT(!texts.values.isEmpty(), Wait);
        QVERIFY(!list->isEnabled());
        QVERIFY(progress->isVisible());
        QCOMPARE(shownNotice(m_scene), QString());
        // The download ends here: a status of it must not reach the next page.
        fleet->setLogStepping(false);
        QTRY_COMPARE_WITH_TIMEOUT(progress->property("text").toString(), QStringLiteral("Log downloaded to"), Wait);
        return;
    }
    if (end == QLatin1String("connection")) {
        // As the connection's end does.
        SceneWarnings::expect(QStringLiteral("log download of .* stopped: the connection to robot"));
        robot->robotCom()->smartLog()->connectionEnded();
        QTRY_VERIFY(list->isEnabled());
        QVERIFY(!progress->isVisible());
        QCOMPARE(shownNotice(m_scene), QStringLiteral("The connection to robot %1 ended: the log download stopped.").arg(robotId));
        // Shown over the page: its black panel where the page's grey panel lies.
        QQuickItem *panel = child(latestMessageBox(m_scene), "messagePanel");
        QVERIFY(panel);
        QVERIFY(waitForFrameShown(m_scene.window()));
        const QImage shot = m_scene.window()->grabWindow();
        const QPointF corner = panel->mapToScene(QPointF(5, panel->height() - 5)) * shot.devicePixelRatio();
        QCOMPARE(shot.pixelColor(corner.toPoint()), QColor(Qt::black));
        saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("log-download-connection-ended"));
    } else {
        fleet->holdDocuments(true);
        QJsonObject document = QJsonDocument::fromJson(table.json).object();
        QJsonArray robots;
        for (const QJsonValue &entry : document.value(QLatin1String("DATA")).toArray()) {
            if (entry.toObject().value(QLatin1String("id")).toInt() != robotId)
                robots << entry;
        }
        document.insert(QStringLiteral("DATA"), robots);
        zel::simfleet::Document without = table;
        without.json = QJsonDocument(document).toJson(QJsonDocument::Compact);
        QVERIFY(fleet->publish(without));
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), Wait);
        QTRY_COMPARE(shownNotice(m_scene), QStringLiteral("Robot %1 left the fleet: its log download stopped.").arg(robotId));
    }
    closeNotices(m_scene);
}

SCENE_TEST_MAIN(TestLists)
#include "tst_lists.moc"
