// The allocator the console runs on: a program linked and started as the console is
// (allocatorprobe) names the allocator in use in its start-up log line, the one it was built
// with or one preloaded in its place, with huge pages on where it asks for them (glibc's, having
// started again with its tunable; jemalloc-thp's; the others' only when told) and the system
// gives them, and then the heap's memory is asked for in huge pages. On the one it was built
// with: at most four arenas serve sixteen threads that allocate at once (glibc's, jemalloc's),
// jemalloc purges on threads of its own, tcmalloc's thread caches are bounded and mimalloc
// gives back the pages of threads that ended, each unless the environment says otherwise. The
// program starts again on glibc's allocator only. The sanitizer build keeps the sanitizer's
// allocator.

#include "srcs/app/console.h"
#include "srcs/base/allocator.h"
#include "tests/common/testtiming.h"

#include <QProcess>
#include <QtTest>

namespace {

const int kWait = zel::test::patience(60000);

const QByteArray Expected(ALLOCATOR_EXPECTED);

// The start of each allocator's name in the log line, by its name in ZEL_ALLOCATOR.
QString namePrefix(const QByteArray &allocator)
{
    if (allocator.startsWith("jemalloc"))
        return QStringLiteral("allocator: jemalloc 5.");
    if (allocator == "tcmalloc")
        return QStringLiteral("allocator: tcmalloc 2.");
    if (allocator == "mimalloc")
        return QStringLiteral("allocator: mimalloc 2.");
    return QStringLiteral("allocator: glibc 2.");
}

struct ProbeRun
{
    bool finished = false;
    bool preloadMissing = false;
    QString logLine;
    int arenas = -1;
    int hugePagesAsked = -1;
    int endedThreadsPagesGivenBack = -1;
    QByteArray tunables;
};

// Runs the probe with `setting` (NAME=value) in its environment and `preload` (a library's file
// name) preloaded, where given.
ProbeRun runProbe(const QByteArray &setting, const QByteArray &preload)
{
    ProbeRun run;
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"GLIBC_TUNABLES", "MALLOC_ARENA_MAX", "MALLOC_CONF", "TCMALLOC_MAX_TOTAL_THREAD_CACHE_BYTES",
                             "MIMALLOC_LARGE_OS_PAGES", "MIMALLOC_ABANDONED_PAGE_DECOMMIT", "QT_LOGGING_RULES"})
        environment.remove(QString::fromLatin1(name));
    if (!preload.isEmpty())
        environment.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(preload));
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
    // The line as the log's pattern writes it, from its text on; the dynamic loader's complaint
    // about a library it could not preload.
    for (const QByteArray &line : probe.readAllStandardError().split('\n')) {
        const int at = line.indexOf("allocator: ");
        if (at >= 0)
            run.logLine = QString::fromLatin1(line.mid(at));
        if (line.contains("from LD_PRELOAD cannot be preloaded"))
            run.preloadMissing = true;
    }
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("arenas "))
            run.arenas = line.mid(7).toInt();
        else if (line.startsWith("huge pages asked "))
            run.hugePagesAsked = line.mid(17).toInt();
        else if (line.startsWith("tunables "))
            run.tunables = line.mid(9);
        else if (line.startsWith("ended threads' pages given back "))
            run.endedThreadsPagesGivenBack = line.mid(32).toInt();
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

// Each row: a setting in the environment or an allocator preloaded (by its name in
// ZEL_ALLOCATOR, and its library), the allocators that then ask for huge pages, and the bounds
// of the one built with: on glibc's and jemalloc's arenas, on tcmalloc's thread caches in all
// (as its log line says it), and whether mimalloc gives back the pages of threads that ended.
void TestAllocator::asTheConsoleRuns_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("preloaded");
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArrayList>("hugeOn");
    QTest::addColumn<int>("glibcArenas");
    QTest::addColumn<int>("jemallocArenas");
    QTest::addColumn<QString>("tcmallocCaches");
    QTest::addColumn<bool>("mimallocGivesBack");
    const int bound = Console::AllocatorArenas;
    const QByteArray none;
    const QByteArrayList asBuilt{"glibc", "jemalloc-thp"};
    const QString caches = QStringLiteral("8 MiB");
    QTest::newRow("as it starts") << none << none << none << asBuilt << bound << bound << caches << true;
    QTest::newRow("glibc told none") << QByteArray("GLIBC_TUNABLES=glibc.malloc.hugetlb=0") << none << none
                                     << QByteArrayList{"jemalloc-thp"} << bound << bound << caches << true;
    QTest::newRow("jemalloc told huge pages") << QByteArray("MALLOC_CONF=thp:always") << none << none
                                              << QByteArrayList{"glibc", "jemalloc", "jemalloc-thp"} << bound << bound
                                              << caches << true;
    QTest::newRow("jemalloc told none") << QByteArray("MALLOC_CONF=thp:default") << none << none
                                        << QByteArrayList{"glibc"} << bound << bound << caches << true;
    QTest::newRow("glibc's arenas told") << QByteArray("MALLOC_ARENA_MAX=2") << none << none << asBuilt << 2 << bound
                                         << caches << true;
    QTest::newRow("jemalloc's arenas told") << QByteArray("MALLOC_CONF=narenas:2") << none << none << asBuilt << bound << 2
                                            << caches << true;
    QTest::newRow("tcmalloc's caches told") << QByteArray("TCMALLOC_MAX_TOTAL_THREAD_CACHE_BYTES=4194304") << none << none
                                            << asBuilt << bound << bound << QStringLiteral("4 MiB") << true;
    QTest::newRow("mimalloc told huge pages") << QByteArray("MIMALLOC_LARGE_OS_PAGES=1") << none << none
                                              << QByteArrayList{"glibc", "jemalloc-thp", "mimalloc"} << bound << bound
                                              << caches << true;
    QTest::newRow("mimalloc told to keep ended threads' pages") << QByteArray("MIMALLOC_ABANDONED_PAGE_DECOMMIT=0") << none
                                                                << none << asBuilt << bound << bound << caches << false;
    QTest::newRow("tcmalloc preloaded") << none << QByteArray("tcmalloc") << QByteArray("libtcmalloc_minimal.so.4") << asBuilt
                                        << bound << bound << caches << true;
    QTest::newRow("mimalloc preloaded") << none << QByteArray("mimalloc") << QByteArray("libmimalloc.so.2") << asBuilt << bound
                                        << bound << caches << true;
    QTest::newRow("jemalloc preloaded") << none << QByteArray("jemalloc") << QByteArray("libjemalloc.so.2") << asBuilt << bound
                                        << bound << caches << true;
}

void TestAllocator::asTheConsoleRuns()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, preloaded);
    QFETCH(QByteArray, library);
    QFETCH(QByteArrayList, hugeOn);
    QFETCH(int, glibcArenas);
    QFETCH(int, jemallocArenas);
    QFETCH(QString, tcmallocCaches);
    QFETCH(bool, mimallocGivesBack);

    if (Expected == "sanitizer" && !library.isEmpty())
        QSKIP("The sanitizer's runtime must be the first library of the process: nothing is preloaded before it.");
    const ProbeRun run = runProbe(setting, library);
    if (run.preloadMissing)
        QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(library))));
    QVERIFY(run.finished);
    QVERIFY2(!run.logLine.isEmpty(), "no line naming the allocator at start");
    if (Expected == "sanitizer") {
        QVERIFY2(run.logLine.startsWith(QLatin1String("allocator: AddressSanitizer's allocator")), qPrintable(run.logLine));
        return;
    }
    // The one preloaded serves the probe; with the settings built in where it is the same
    // library as the one built with.
    const bool sameLibrary = preloaded.isEmpty() || Expected.startsWith(preloaded);
    const QByteArray inUse = sameLibrary ? Expected : preloaded;
    QVERIFY2(run.logLine.startsWith(namePrefix(inUse)), qPrintable(run.logLine));
    const QByteArray mode = Allocator::systemHugePageMode();
    const bool given = Allocator::systemGivesHugePages(mode);
    const bool asked = hugeOn.contains(inUse);
    // In "always" mode every mapping gets them without asking.
    const bool on = mode.contains("[always]") || (asked && given);
    QVERIFY2(run.logLine.contains(on ? QLatin1String("huge pages on") : QLatin1String("huge pages off")), qPrintable(run.logLine));
    if (given)
        QCOMPARE(run.hugePagesAsked, asked ? 1 : 0);
    if (inUse != "glibc") {
        // Not started again for a tunable it would ignore.
        QCOMPARE(run.tunables, setting.startsWith("GLIBC_TUNABLES=") ? setting.mid(15) : QByteArray("(unset)"));
    }
    if (inUse != Expected)
        return;
    if (inUse == "glibc" || inUse.startsWith("jemalloc")) {
        const int arenas = inUse == "glibc" ? glibcArenas : jemallocArenas;
        QVERIFY(run.arenas >= 1);
        QVERIFY2(run.arenas <= arenas, qPrintable(QString::number(run.arenas)));
    }
    if (inUse.startsWith("jemalloc"))
        QVERIFY2(run.logLine.contains(QLatin1String("purging on threads of its own")), qPrintable(run.logLine));
    if (inUse == "tcmalloc") {
        QVERIFY2(run.logLine.contains(QStringLiteral("thread caches at most %1 in all").arg(tcmallocCaches)),
                 qPrintable(run.logLine));
    }
    if (inUse == "mimalloc")
        QCOMPARE(run.endedThreadsPagesGivenBack, mimallocGivesBack ? 1 : 0);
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
