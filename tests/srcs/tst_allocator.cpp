// The allocator the console runs on: a program linked and started as the console is
// (allocatorprobe) names it in its start-up log line, with huge pages on where it asks for them
// (glibc's, having started again with its tunable; jemalloc's only when told) and the system
// gives them, and then the heap's memory is asked for in huge pages; at most four arenas serve
// sixteen threads that allocate at once; jemalloc purges on threads of its own, and the program
// does not start again on it. The sanitizer build keeps the sanitizer's allocator.

#include "srcs/app/console.h"
#include "srcs/base/allocator.h"
#include "tests/common/testtiming.h"

#include <QProcess>
#include <QtTest>

namespace {

const int kWait = zel::test::patience(60000);

const QByteArray Expected(ALLOCATOR_EXPECTED);

struct ProbeRun
{
    bool finished = false;
    QString logLine;
    int arenas = -1;
    int hugePagesAsked = -1;
    QByteArray tunables;
};

ProbeRun runProbe(const QByteArray &setting)
{
    ProbeRun run;
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"GLIBC_TUNABLES", "MALLOC_ARENA_MAX", "MALLOC_CONF", "QT_LOGGING_RULES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The toolkit's offscreen platform leaves its screen behind at exit, as the scene tests'
    // does; the probe's leaks are not what is tested here.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    if (!setting.isEmpty())
        environment.insert(QString::fromLatin1(setting.left(setting.indexOf('='))),
                           QString::fromLatin1(setting.mid(setting.indexOf('=') + 1)));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(ALLOCATOR_PROBE), QStringList());
    if (!probe.waitForFinished(kWait)) {
        probe.kill();
        probe.waitForFinished(kWait);
        return run;
    }
    run.finished = probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    // The line as the log's pattern writes it, from its text on.
    for (const QByteArray &line : probe.readAllStandardError().split('\n')) {
        const int at = line.indexOf("allocator: ");
        if (at >= 0)
            run.logLine = QString::fromLatin1(line.mid(at));
    }
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("arenas "))
            run.arenas = line.mid(7).toInt();
        else if (line.startsWith("huge pages asked "))
            run.hugePagesAsked = line.mid(17).toInt();
        else if (line.startsWith("tunables "))
            run.tunables = line.mid(9);
    }
    return run;
}

} // namespace

class TestAllocator : public QObject
{
    Q_OBJECT

private slots:
    void asTheConsoleRuns_data();
    void asTheConsoleRuns();
    void hugePageSettings_data();
    void hugePageSettings();
};

// Each row: a setting in the environment, whether huge pages are then asked for on glibc's
// allocator and on jemalloc, and the bound on the arenas on each.
void TestAllocator::asTheConsoleRuns_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("hugeOnGlibc");
    QTest::addColumn<bool>("hugeOnJemalloc");
    QTest::addColumn<int>("glibcArenas");
    QTest::addColumn<int>("jemallocArenas");
    const int bound = Console::AllocatorArenas;
    QTest::newRow("as it starts") << QByteArray() << true << false << bound << bound;
    QTest::newRow("glibc told none") << QByteArray("GLIBC_TUNABLES=glibc.malloc.hugetlb=0") << false << false << bound << bound;
    QTest::newRow("jemalloc told huge pages") << QByteArray("MALLOC_CONF=thp:always") << true << true << bound << bound;
    QTest::newRow("glibc's arenas told") << QByteArray("MALLOC_ARENA_MAX=2") << true << false << 2 << bound;
    QTest::newRow("jemalloc's arenas told") << QByteArray("MALLOC_CONF=narenas:2") << true << false << bound << 2;
}

void TestAllocator::asTheConsoleRuns()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, hugeOnGlibc);
    QFETCH(bool, hugeOnJemalloc);
    QFETCH(int, glibcArenas);
    QFETCH(int, jemallocArenas);

    const ProbeRun run = runProbe(setting);
    QVERIFY(run.finished);
    QVERIFY2(!run.logLine.isEmpty(), "no line naming the allocator at start");
    if (Expected == "sanitizer") {
        QVERIFY2(run.logLine.startsWith(QLatin1String("allocator: AddressSanitizer's allocator")), qPrintable(run.logLine));
        return;
    }
    const bool jemalloc = Expected == "jemalloc";
    QVERIFY2(run.logLine.startsWith(jemalloc ? QLatin1String("allocator: jemalloc 5.") : QLatin1String("allocator: glibc 2.")),
             qPrintable(run.logLine));
    const QByteArray mode = Allocator::systemHugePageMode();
    const bool given = Allocator::systemGivesHugePages(mode);
    const bool asked = jemalloc ? hugeOnJemalloc : hugeOnGlibc;
    // In "always" mode every mapping gets them without asking.
    const bool on = mode.contains("[always]") || (asked && given);
    QVERIFY2(run.logLine.contains(on ? QLatin1String("huge pages on") : QLatin1String("huge pages off")), qPrintable(run.logLine));
    if (given)
        QCOMPARE(run.hugePagesAsked, asked ? 1 : 0);
    QVERIFY(run.arenas >= 1);
    QVERIFY2(run.arenas <= (jemalloc ? jemallocArenas : glibcArenas), qPrintable(QString::number(run.arenas)));
    if (jemalloc) {
        QVERIFY2(run.logLine.contains(QLatin1String("purging on threads of its own")), qPrintable(run.logLine));
        // Not started again for a tunable it would ignore.
        QCOMPARE(run.tunables, setting.startsWith("GLIBC_TUNABLES=") ? setting.mid(15) : QByteArray("(unset)"));
    }
}

// glibc's allocator asks for huge pages when its tunable says so (the last setting counts), and
// gets them where the system gives them on request or to every mapping.
void TestAllocator::hugePageSettings_data()
{
    QTest::addColumn<QByteArray>("tunables");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("glibcAsks");
    QTest::addColumn<bool>("given");
    const QByteArray madvise("always [madvise] never\n");
    QTest::newRow("unset") << QByteArray() << true << madvise << false << true;
    QTest::newRow("empty") << QByteArray() << false << madvise << false << true;
    QTest::newRow("madvise") << QByteArray("glibc.malloc.hugetlb=1") << false << madvise << true << true;
    QTest::newRow("reserved pages") << QByteArray("glibc.malloc.hugetlb=2") << false << madvise << true << true;
    QTest::newRow("off") << QByteArray("glibc.malloc.hugetlb=0") << false << madvise << false << true;
    QTest::newRow("among others") << QByteArray("glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1:glibc.malloc.tcache_count=0")
                                  << false << madvise << true << true;
    QTest::newRow("the last counts") << QByteArray("glibc.malloc.hugetlb=1:glibc.malloc.hugetlb=0") << false << madvise
                                     << false << true;
    QTest::newRow("another tunable") << QByteArray("glibc.malloc.arena_max=1") << false << madvise << false << true;
    QTest::newRow("every mapping") << QByteArray("glibc.malloc.hugetlb=1") << false << QByteArray("[always] madvise never\n")
                                   << true << true;
    QTest::newRow("never") << QByteArray("glibc.malloc.hugetlb=1") << false << QByteArray("always madvise [never]\n")
                           << true << false;
    QTest::newRow("no such file") << QByteArray("glibc.malloc.hugetlb=1") << false << QByteArray() << true << false;
}

void TestAllocator::hugePageSettings()
{
    QFETCH(QByteArray, tunables);
    QFETCH(bool, unset);
    QFETCH(QByteArray, mode);
    QFETCH(bool, glibcAsks);
    QFETCH(bool, given);
    QCOMPARE(Allocator::glibcAsksHugePages(unset ? nullptr : tunables.constData()), glibcAsks);
    QCOMPARE(Allocator::systemGivesHugePages(mode), given);
}

QTEST_GUILESS_MAIN(TestAllocator)
#include "tst_allocator.moc"
