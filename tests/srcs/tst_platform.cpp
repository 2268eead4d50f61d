// The platform layer: showing a file or folder goes to the freedesktop file manager over
// D-Bus (a private bus with a recording file manager), falls back to opening the folder when
// none answers, and never starts a program named "explorer"; the download folder.

#include "srcs/base/allocator.h"
#include "srcs/base/platform.h"
#include "srcs/base/utils.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/recordingplatform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <gnu/libc-version.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

const int kWait = zel::test::patience(20000);

// The file manager's side of org.freedesktop.FileManager1, recording its calls.
class FileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList calls;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId) { calls << QStringLiteral("ShowItems ") + uris.join(' '); }
    void ShowFolders(const QStringList &uris, const QString &startupId)
    {
        calls << QStringLiteral("ShowFolders ") + uris.join(' ');
    }
};

// What the restart probe told: each start's process id and whether it ran with rights its user
// lacks, and what it ended up with.
struct ProbeRun
{
    QList<QByteArrayList> starts;
    QByteArray tunables;
    QByteArray argv0;
    QByteArrayList args;
    QByteArray folder;
    bool finished = false;
    bool preloadMissing = false;
};

// Copies the probe into `folder` and starts it from there with GLIBC_TUNABLES as given (unset
// for a null QByteArray) and the library `preload` preloaded where given, until it ends or has
// started a third time (which it never should).
ProbeRun runProbe(const QString &folder, const QByteArray &tunables, const QByteArray &preload,
                  const std::function<bool(const QString &)> &prepare = {})
{
    ProbeRun run;
    const QString copy = folder + QStringLiteral("/restartprobe");
    if (!QFile::exists(copy) && !QFile::copy(QStringLiteral(RESTART_PROBE), copy))
        return run;
    if (prepare && !prepare(copy))
        return run;
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.isNull())
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(tunables));
    if (!preload.isEmpty())
        environment.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(preload));
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(folder);
    probe.start(QStringLiteral("./restartprobe"), {QStringLiteral("one"), QStringLiteral("two words")});
    QByteArray out;
    const auto ended = [&] {
        out += probe.readAllStandardOutput();
        return probe.state() == QProcess::NotRunning || out.count("start ") > 2;
    };
    if (!QTest::qWaitFor(ended, kWait) || probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished(kWait);
    } else {
        run.finished = probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }
    out += probe.readAllStandardOutput();
    // The dynamic loader's complaint about a library it could not preload.
    run.preloadMissing = probe.readAllStandardError().contains("from LD_PRELOAD cannot be preloaded");
    for (const QByteArray &line : out.split('\n')) {
        const int space = line.indexOf(' ');
        const QByteArray key = line.left(space), value = line.mid(space + 1);
        if (key == "start")
            run.starts << value.split(' ');
        else if (key == "tunables")
            run.tunables = value;
        else if (key == "argv0")
            run.argv0 = value;
        else if (key == "arg")
            run.args << value;
        else if (key == "cwd")
            run.folder = value;
    }
    return run;
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showInFolder_data();
    void showInFolder();
    void downloadFolder();
    void openFileLimit();
    void hugePageTunables_data();
    void hugePageTunables();
    void restartWithHugePages_data();
    void restartWithHugePages();
    void noRestartWithRightsTheUserLacks();

private:
    QProcess m_bus;
    QString m_busAddress;
    QTemporaryDir m_dir;
};

void TestPlatform::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine() || m_bus.state() != QProcess::Running, kWait);
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_busAddress.isEmpty());
    // The platform's own calls go to the session bus: this private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());

    // A program named explorer on the path would notice being started.
    QDir(m_dir.path()).mkdir(QStringLiteral("bin"));
    QFile explorer(m_dir.filePath(QStringLiteral("bin/explorer")));
    QVERIFY(explorer.open(QIODevice::WriteOnly));
    explorer.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/explorer-started\"\n");
    explorer.close();
    explorer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", m_dir.filePath(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));
}

void TestPlatform::cleanupTestCase()
{
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("bin/explorer-started"))));
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(kWait))
            m_bus.kill();
    }
}

void TestPlatform::showInFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fileManagerPresent");
    QTest::addColumn<QString>("fileManagerCall");
    QTest::addColumn<QString>("openedFolder");

    QTest::newRow("file selected") << "logs/robot 1.zip" << true << "ShowItems file://%1/logs/robot 1.zip" << "";
    QTest::newRow("folder opened") << "logs" << true << "ShowFolders file://%1/logs" << "";
    QTest::newRow("file, no file manager") << "logs/robot 1.zip" << false << "" << "%1/logs";
    QTest::newRow("folder, no file manager") << "logs" << false << "" << "%1/logs";
    QTest::newRow("missing file, no file manager") << "logs/gone.zip" << false << "" << "%1/logs";
}

void TestPlatform::showInFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, fileManagerPresent);
    QFETCH(QString, fileManagerCall);
    QFETCH(QString, openedFolder);

    QDir(m_dir.path()).mkpath(QStringLiteral("logs"));
    QFile zip(m_dir.filePath(QStringLiteral("logs/robot 1.zip")));
    QVERIFY(zip.open(QIODevice::WriteOnly));
    zip.close();

    const QString name = QStringLiteral("filemanager-%1").arg(QTest::currentDataTag());
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, name);
    QVERIFY(bus.isConnected());
    FileManager fileManager;
    if (fileManagerPresent) {
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    RecordingPlatform platform;
    Utils().showInFolder(m_dir.filePath(path));
    if (fileManagerPresent) {
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.calls.size(), 1, kWait);
        const QString expected = fileManagerCall.arg(m_dir.path());
        QCOMPARE(QUrl(fileManager.calls.first().section(' ', 1)), QUrl(expected.section(' ', 1)));
        QCOMPARE(fileManager.calls.first().section(' ', 0, 0), expected.section(' ', 0, 0));
        // Once the answer is back (its watcher gone), the fall-back would have run.
        QTRY_VERIFY_WITH_TIMEOUT(platform.findChildren<QDBusPendingCallWatcher *>().isEmpty(), kWait);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(platform.opened.size(), 1, kWait);
        QCOMPARE(platform.opened.first(), QUrl::fromLocalFile(openedFolder.arg(m_dir.path())));
    }
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(name);
    if (fileManagerPresent)
        QVERIFY(platform.opened.isEmpty());
}

void TestPlatform::downloadFolder()
{
    // The download folder follows the desktop's user folders; here a home of the test's own.
    const QString home = m_dir.filePath(QStringLiteral("home"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    const QString expected = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
    QVERIFY(expected.startsWith(home));
    QVERIFY(!QFileInfo::exists(expected));
    Platform desktop;
    QCOMPARE(desktop.downloadFolder(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(desktop.downloadFolder(), expected); // present already

    RecordingPlatform recorder(m_dir.filePath(QStringLiteral("downloads")));
    QCOMPARE(Platform::instance()->downloadFolder(), m_dir.filePath(QStringLiteral("downloads")));
}

void TestPlatform::openFileLimit()
{
    rlimit original{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max == RLIM_INFINITY || original.rlim_max < 64)
        QSKIP("needs a finite hard limit on open files of at least 64");
    rlimit lowered = original;
    lowered.rlim_cur = original.rlim_max / 2;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    // Other threads (the D-Bus connection's among them) open and close descriptors of their own
    // at any time, so the counts are taken again until the one around the open file is
    // undisturbed (the same before and after); that one must count the file.
    int open = -1;
    int counted = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        open = Platform::openFileCount();
        QFile file(QCoreApplication::applicationFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        counted = Platform::openFileCount();
        file.close();
        if (Platform::openFileCount() == open)
            break;
    }
    QCOMPARE(counted, open + 1);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("open files: soft limit %1 \\(was %2\\), hard limit %1")
                                                           .arg(original.rlim_max)
                                                           .arg(lowered.rlim_cur)));
    const Platform::OpenFileLimit before = Platform::raiseOpenFileLimit();
    QCOMPARE(before.soft, qint64(lowered.rlim_cur));
    QCOMPARE(before.hard, qint64(original.rlim_max));
    QCOMPARE(Platform::openFileLimit().soft, qint64(original.rlim_max));
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &original), 0);
}

// The program starts itself again with the allocator's huge pages only where that changes
// something: the tunable not set yet (by the environment or by the start before, so never
// twice), huge pages given on request, and a glibc that reads the tunable; the environment's
// other tunables are kept.
void TestPlatform::hugePageTunables_data()
{
    QTest::addColumn<QByteArray>("tunables");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("restartWith");
    const QByteArray madvise("always [madvise] never\n"), huge("glibc.malloc.hugetlb=1");
    QTest::newRow("none set") << QByteArray() << true << madvise << QByteArray("2.36") << huge;
    QTest::newRow("empty") << QByteArray() << false << madvise << QByteArray("2.35") << huge;
    QTest::newRow("others kept") << QByteArray("glibc.malloc.arena_max=2") << false << madvise << QByteArray("2.40")
                                 << QByteArray("glibc.malloc.arena_max=2:") + huge;
    QTest::newRow("started again") << huge << false << madvise << QByteArray("2.36") << QByteArray();
    QTest::newRow("set off") << QByteArray("glibc.malloc.hugetlb=0") << false << madvise << QByteArray("2.36")
                             << QByteArray();
    QTest::newRow("always") << QByteArray() << true << QByteArray("[always] madvise never") << QByteArray("2.36")
                            << QByteArray();
    QTest::newRow("never") << QByteArray() << true << QByteArray("always madvise [never]") << QByteArray("2.36")
                           << QByteArray();
    QTest::newRow("no huge pages") << QByteArray() << true << QByteArray() << QByteArray("2.36") << QByteArray();
    QTest::newRow("glibc 2.34") << QByteArray() << true << madvise << QByteArray("2.34") << QByteArray();
    QTest::newRow("glibc 3.0") << QByteArray() << true << madvise << QByteArray("3.0") << huge;
    QTest::newRow("unread version") << QByteArray() << true << madvise << QByteArray("x") << QByteArray();
}

void TestPlatform::hugePageTunables()
{
    QFETCH(QByteArray, tunables);
    QFETCH(bool, unset);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, restartWith);
    QCOMPARE(Platform::hugePageTunables(unset ? nullptr : tunables.constData(), mode, version.constData()), restartWith);
}

// On glibc's allocator the program started again in the same process, with the tunable added
// to the environment's own, its arguments and working folder; not started again where the
// environment names the tunable, whatever its value, nor on any other allocator, which ignores
// it: one preloaded in glibc's place, or the sanitizer's (the probe links the model alone, on
// glibc's or the sanitizer's, whatever the tests run on).
void TestPlatform::restartWithHugePages_data()
{
    QTest::addColumn<QByteArray>("tunables");
    QTest::addColumn<QByteArray>("preload");
    QTest::addColumn<QByteArray>("restartWith");
    const QByteArray unset, none, noRestart;
    QTest::newRow("none set") << unset << none << QByteArray("glibc.malloc.hugetlb=1");
    QTest::newRow("others kept") << QByteArray("glibc.malloc.arena_max=2") << none
                                 << QByteArray("glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1");
    QTest::newRow("set off") << QByteArray("glibc.malloc.hugetlb=0") << none << noRestart;
    QTest::newRow("set on") << QByteArray("glibc.malloc.hugetlb=1") << none << noRestart;
    QTest::newRow("tcmalloc preloaded") << unset << QByteArray("libtcmalloc_minimal.so.4") << noRestart;
    QTest::newRow("mimalloc preloaded") << unset << QByteArray("libmimalloc.so.2") << noRestart;
    QTest::newRow("jemalloc preloaded") << unset << QByteArray("libjemalloc.so.2") << noRestart;
    QTest::newRow("tcmalloc preloaded, others set") << QByteArray("glibc.malloc.arena_max=2")
                                                    << QByteArray("libtcmalloc_minimal.so.4") << noRestart;
}

void TestPlatform::restartWithHugePages()
{
    QFETCH(QByteArray, tunables);
    QFETCH(QByteArray, preload);
    QFETCH(QByteArray, restartWith);
    const bool sanitizer = Allocator::kind() == Allocator::Sanitizer;
    if (sanitizer && !preload.isEmpty())
        QSKIP("The sanitizer's runtime must be the first library of the process: nothing is preloaded before it.");
    const bool restarts = !restartWith.isEmpty() && !sanitizer;
    if (restarts && Platform::hugePageTunables(nullptr, Allocator::systemHugePageMode(), gnu_get_libc_version()).isEmpty())
        QSKIP("This system gives the allocator no huge pages on request.");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const ProbeRun run = runProbe(folder.path(), tunables, preload);
    if (run.preloadMissing)
        QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(preload))));
    QVERIFY(run.finished);
    QCOMPARE(run.starts.size(), restarts ? 2 : 1);
    QCOMPARE(run.starts.first().value(0), run.starts.last().value(0));
    // Not started again, it keeps the environment's own.
    QCOMPARE(run.tunables, restarts ? restartWith : tunables.isNull() ? QByteArray("(unset)") : tunables);
    QCOMPARE(run.argv0, QByteArray("./restartprobe"));
    QCOMPARE(run.args, QByteArrayList({"one", "two words"}));
    QCOMPARE(run.folder, QFile::encodeName(QDir(folder.path()).canonicalPath()));
}

// glibc drops its tunables from the environment of a program that runs with rights its user
// lacks (here: another group's), so the program must not start again: it would never find the
// tunable it set and start again without end.
void TestPlatform::noRestartWithRightsTheUserLacks()
{
    QVector<gid_t> groups(getgroups(0, nullptr));
    groups.resize(std::max(0, getgroups(groups.size(), groups.data())));
    if (geteuid() == 0)
        groups << gid_t(65534);
    const auto other = std::find_if(groups.cbegin(), groups.cend(), [](gid_t g) { return g != getegid(); });
    if (other == groups.cend())
        QSKIP("No other group to run the probe under.");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const ProbeRun run = runProbe(folder.path(), QByteArray(), QByteArray(), [other](const QString &copy) {
        const QByteArray path = QFile::encodeName(copy);
        return chown(path.constData(), uid_t(-1), *other) == 0 && chmod(path.constData(), 02755) == 0;
    });
    QVERIFY(!run.starts.isEmpty());
    if (run.starts.first().value(1) != "1")
        QSKIP("The temporary folder's file system ignores set-group-id programs.");
    QCOMPARE(run.starts.size(), 1);
    QVERIFY(run.finished);
    QCOMPARE(run.tunables, QByteArray("(unset)"));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
