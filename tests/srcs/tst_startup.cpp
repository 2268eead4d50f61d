// The console's start-up as the program makes it: every registered singleton and type seen
// from a QML document, the root-context properties, the image providers, a document that does
// not load, and the teardown after the robot API has stopped.

#include "srcs/appsettings.h"
#include "srcs/console.h"
#include "srcs/debugobjects.h"
#include "srcs/help.h"
#include "srcs/jobcontainer.h"
#include "srcs/log.h"
#include "srcs/mapprovidernotifier.h"
#include "srcs/mycom.h"
#include "srcs/navmappainter.h"
#include "srcs/pathstatus.h"
#include "srcs/robotcontainer.h"
#include "srcs/utils.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtTest>

#include <algorithm>

namespace {

QMutex warningsMutex;
QStringList warnings;
QList<QRegularExpression> expected;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&warningsMutex);
        if (std::none_of(expected.cbegin(), expected.cend(),
                         [&](const QRegularExpression &e) { return e.match(message).hasMatch(); }))
            warnings << message;
    }
    previousHandler(type, context, message);
}

void expectMessage(QtMsgType type, const QString &pattern)
{
    const QRegularExpression e(pattern);
    QTest::ignoreMessage(type, e);
    QMutexLocker lock(&warningsMutex);
    expected << e;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void everyTypeFromQml();
    void missingDocument();

private:
    QObject *loadTestDocument();

    Console *m_console = nullptr;
};

void TestStartup::initTestCase()
{
    previousHandler = qInstallMessageHandler(collectWarnings);
    QStandardPaths::setTestModeEnabled(true);
    Console::prepareApplication();
    QCOMPARE(QGuiApplication::font().pointSize(), 10);
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("DejaVu Sans"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    m_console = new Console;
}

void TestStartup::cleanup()
{
    QMutexLocker lock(&warningsMutex);
    const QStringList seen = std::exchange(warnings, QStringList());
    expected.clear();
    lock.unlock();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestStartup::cleanupTestCase()
{
    // The robot API stops first, then the engine and the model objects go.
    delete m_console;
    QVERIFY(!MyCom::instance());
    QVERIFY(!RobotContainer::instance());
    QVERIFY(!NavMapPainter::instance());
    qInstallMessageHandler(previousHandler);
}

QObject *TestStartup::loadTestDocument()
{
    if (!m_console->load(QUrl(QStringLiteral("qrc:///test/startup.qml"))))
        return nullptr;
    return m_console->engine()->rootObjects().constLast();
}

void TestStartup::everyTypeFromQml()
{
    QObject *root = loadTestDocument();
    QVERIFY(root);
    QCOMPARE(root->property("version").toString(), QStringLiteral("2.4.2"));
    QCOMPARE(root->property("splash").toBool(), true);

    const QVariantMap singletons = root->property("singletons").toMap();
    const QMap<QString, QObject *> made{
        {"Utils", m_console->object<Utils>()},
        {"MyCom", MyCom::instance()},
        {"RobotContainer", RobotContainer::instance()},
        {"JobContainer", JobContainer::instance()},
        {"MapProviderNotifier", MapProviderNotifier::instance()},
        {"NavMapPainter", NavMapPainter::instance()},
        {"PathStatus", PathStatus::instance()},
        {"DebugObjects", DebugObjects::instance()},
        {"Log", m_console->object<Log>()},
        {"AppSettings", m_console->object<AppSettings>()},
        {"Help", m_console->object<Help>()},
    };
    QCOMPARE(singletons.keys(), made.keys());
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        QVERIFY2(it.value(), qPrintable(it.key()));
        QCOMPARE(singletons.value(it.key()).value<QObject *>(), it.value());
        QCOMPARE(QQmlEngine::objectOwnership(it.value()), QQmlEngine::CppOwnership);
    }

    QCOMPARE(root->property("robot").value<QObject *>(), nullptr);
    QCOMPARE(root->property("busy").toInt(), 2);
    QCOMPARE(root->property("navigationMap").toInt(), 1);
    QCOMPARE(root->property("mapWidth").toDouble(), 0.0);
    QCOMPARE(root->property("poseX").toDouble(), 1.5);

    const auto image = [root](const char *name) { return root->findChild<QQuickItem *>(QLatin1String(name)); };
    QCOMPARE(image("defaultMap")->property("sourceSize").toSize(), QSize(1000, 1000));
    QCOMPARE(image("noCamera")->property("sourceSize").toSize(), QSize(320, 240));
    for (const char *id : {"DebugObjectsImageProvider", "MapProvider", "CameraImageProvider"})
        QVERIFY2(m_console->engine()->imageProvider(QLatin1String(id)), id);

    // A second document sees the same objects.
    QObject *second = loadTestDocument();
    QVERIFY(second && second != root);
    QCOMPARE(second->property("singletons").toMap(), singletons);
}

void TestStartup::missingDocument()
{
    expectMessage(QtWarningMsg, QStringLiteral("qrc:/test/missing.qml: No such file"));
    expectMessage(QtWarningMsg, QStringLiteral("QQmlApplicationEngine failed to load component"));
    expectMessage(QtCriticalMsg, QStringLiteral("could not be loaded"));
    QVERIFY(!m_console->load(QUrl(QStringLiteral("qrc:/test/missing.qml"))));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
