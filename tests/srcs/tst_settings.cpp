// Settings kept across objects in a temporary store, the help page and its language, and the
// message log's file, which it never deletes unless it made it, also when saving to a file the
// operator chose.

#include "srcs/app/appsettings.h"
#include "srcs/app/help.h"
#include "srcs/app/log.h"
#include "tests/common/privatesettings.h"
#include "tests/srcs/recordingplatform.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray ForeignText("keep me\n");

// A file the log did not make; empty when it could not be written.
QString foreignFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ForeignText) == ForeignText.size() ? path : QString();
}

bool foreignFileKept(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == ForeignText;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaults();
    void writes_data();
    void writes();
    void secondObjectSeesChanges();
    void helpPage_data();
    void helpPage();
    void helpPagesBesideTheProgram();
    void logWritesOnlyItsOwnFile();
    void logEnabledWithoutFile();
    void logSavesOnlyToItsOwnFiles();
    void logFileNotWritten_data();
    void logFileNotWritten();

private:
    zel::test::PrivateSettings m_settings;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestSettings::init()
{
    QSettings().clear();
}

void TestSettings::defaults()
{
    const AppSettings settings;
    QCOMPARE(settings.rotateMap(), false);
    QCOMPARE(settings.mapRotationDeg(), 0.0);
    QCOMPARE(settings.gridVisible(), false);
    QCOMPARE(settings.gridLabelsVisible(), false);
    QCOMPARE(settings.showJobList(), true);
    QCOMPARE(settings.showDebugVis(), false);
    QCOMPARE(settings.language(), QStringLiteral("en"));
    QCOMPARE(settings.animationsEnabled(), false);
    QVERIFY(QSettings().allKeys().isEmpty()); // reading stores nothing
}

void TestSettings::writes_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<bool>>("emitted");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("gridVisible twice") << QByteArray("gridVisible") << QVariantList{true, true} << QList<bool>{true, false}
                                       << QVariant(true);
    QTest::newRow("showJobList default") << QByteArray("showJobList") << QVariantList{true, false}
                                         << QList<bool>{false, true} << QVariant(false);
    QTest::newRow("rotation below a hundredth") << QByteArray("mapRotationDeg") << QVariantList{10.0, 10.005, 10.02}
                                                << QList<bool>{true, false, true} << QVariant(10.02);
    QTest::newRow("rotation NaN") << QByteArray("mapRotationDeg") << QVariantList{qQNaN()} << QList<bool>{false}
                                  << QVariant();
    QTest::newRow("language") << QByteArray("language") << QVariantList{"en", "de", "de"}
                              << QList<bool>{false, true, false} << QVariant("de");
    QTest::newRow("rotateMap") << QByteArray("rotateMap") << QVariantList{true, false} << QList<bool>{true, true}
                               << QVariant(false);
    QTest::newRow("animations") << QByteArray("animationsEnabled") << QVariantList{false, true}
                                << QList<bool>{false, true} << QVariant(true);
}

void TestSettings::writes()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariantList, values);
    QFETCH(QList<bool>, emitted);
    QFETCH(QVariant, stored);

    AppSettings settings;
    const QMetaProperty meta = settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
    QSignalSpy changed(&settings, meta.notifySignal());
    for (int i = 0; i < values.size(); ++i) {
        const int before = changed.count();
        QVERIFY(meta.write(&settings, values.at(i)));
        QCOMPARE(changed.count() - before, emitted.at(i) ? 1 : 0);
    }
    const QVariant kept = QSettings().value(QString::fromLatin1(property));
    QCOMPARE(kept.isValid(), stored.isValid());
    if (stored.isValid())
        QCOMPARE(kept.toString(), stored.toString());
}

void TestSettings::secondObjectSeesChanges()
{
    AppSettings first;
    AppSettings second;
    first.setGridLabelsVisible(true);
    first.setMapRotationDeg(-45.5);
    first.setLanguage(QStringLiteral("de"));
    QCOMPARE(second.gridLabelsVisible(), true);
    QCOMPARE(second.mapRotationDeg(), -45.5);
    QCOMPARE(second.language(), QStringLiteral("de"));
    // A write through the second object is seen by the first, and compared with what is
    // stored, not with what the first object saw.
    QSignalSpy firstChanged(&first, &AppSettings::gridLabelsVisibleChanged);
    second.setGridLabelsVisible(false);
    QCOMPARE(first.gridLabelsVisible(), false);
    first.setGridLabelsVisible(false);
    QCOMPARE(firstChanged.count(), 0);
}

void TestSettings::helpPage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("page");
    QTest::newRow("en") << "en" << "en";
    QTest::newRow("de") << "de" << "de";
    QTest::newRow("unknown language") << "fr" << "en";
    QTest::newRow("path outside") << "../x" << "en";
    QTest::newRow("absolute path") << "/etc/passwd" << "en";
    QTest::newRow("empty") << "" << "en";
    QTest::newRow("case differs") << "DE" << "en";
}

void TestSettings::helpPage()
{
    QFETCH(QString, language);
    QFETCH(QString, page);
    AppSettings().setLanguage(language);
    RecordingPlatform platform;
    Help().open();
    QCOMPARE(Help::pageLanguage(language), page);
    const QUrl expected = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + page
                                              + QStringLiteral("/index.html"));
    QCOMPARE(platform.opened, QList<QUrl>{expected});
}

void TestSettings::helpPagesBesideTheProgram()
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        QFile page(Help::pagePath(language));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<html lang=\"" + language.toLatin1() + "\">"));
    }
}

void TestSettings::logWritesOnlyItsOwnFile()
{
    QTemporaryDir dir;
    const QString foreign = foreignFile(dir);
    QVERIFY(!foreign.isEmpty());
    const QString own = dir.filePath(QStringLiteral("console.log"));

    Log log;
    QCOMPARE(log.fileName(), QString());
    QSignalSpy nameChanged(&log, &Log::fileNameChanged);
    QSignalSpy enabledChanged(&log, &Log::enabledChanged);

    // Pointed at a file that was there before: the log neither deletes nor writes it.
    log.setUrl(QUrl::fromLocalFile(foreign));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("message log: log file .*notes\\.txt not written - not replacing"));
    log.setEnabled(true);
    QCOMPARE(enabledChanged.count(), 1);
    QVERIFY(foreignFileKept(foreign));

    // A new name: the log makes the file, and may replace it later.
    log.setUrl(QUrl::fromLocalFile(own));
    QCOMPARE(nameChanged.count(), 2);
    QVERIFY(QFileInfo::exists(own));
    log.setEnabled(false);
    {
        QFile file(own);
        QVERIFY(file.open(QIODevice::Append));
        file.write("stale\n");
    }
    log.setEnabled(true);
    QCOMPARE(QFileInfo(own).size(), qint64(0)); // rewritten whole: the log holds no entries

    // A link put in place of the log's file is never followed: the file it points to stays.
    QVERIFY(QFile::remove(own));
    QVERIFY(QFile::link(foreign, own));
    log.setEnabled(false);
    log.setEnabled(true);
    QVERIFY(!QFileInfo(own).isSymLink());
    QVERIFY(foreignFileKept(foreign));

    // The name is kept for the next run.
    QCOMPARE(QSettings().value(QStringLiteral("logfile")).toString(), own);
    QCOMPARE(Log().fileName(), own);
    QCOMPARE(log.url(), QUrl::fromLocalFile(own));
}

void TestSettings::logEnabledWithoutFile()
{
    Log log;
    QSignalSpy enabledChanged(&log, &Log::enabledChanged);
    log.setEnabled(true);
    log.setEnabled(true);
    QCOMPARE(enabledChanged.count(), 1);
    QVERIFY(log.enabled());
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(log.data(log.index(0), Log::MessageRole).toString(), QStringLiteral("index out of range"));
    QCOMPARE(log.roleNames().value(258), QByteArray("detail"));
}

void TestSettings::logSavesOnlyToItsOwnFiles()
{
    QTemporaryDir dir;
    const QString foreign = foreignFile(dir);
    QVERIFY(!foreign.isEmpty());
    const QString saved = dir.filePath(QStringLiteral("saved.log"));

    Log log;
    QCOMPARE(log.logFileUrl(), QUrl());
    log.setUrl(QUrl::fromLocalFile(dir.filePath(QStringLiteral("logs/console.log"))));
    QCOMPARE(log.logFileUrl(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("logs"))));

    // A new file is made, and the log may replace it with a later save.
    QVERIFY(log.save(QUrl::fromLocalFile(saved)));
    QVERIFY(QFileInfo::exists(saved));
    {
        QFile file(saved);
        QVERIFY(file.open(QIODevice::Append));
        file.write("stale\n");
    }
    QVERIFY(log.save(QUrl::fromLocalFile(saved)));
    QCOMPARE(QFileInfo(saved).size(), qint64(0)); // written whole: the log holds no entries

    // A file that was there before is neither deleted nor written.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("message log: not saved to .*notes\\.txt - not replacing"));
    QVERIFY(!log.save(QUrl::fromLocalFile(foreign)));
    QVERIFY(foreignFileKept(foreign));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("message log: not saving to .* not a local file"));
    QVERIFY(!log.save(QUrl(QStringLiteral("http://127.0.0.1/console.log"))));
    // Saving leaves the log's own file as it was.
    QCOMPARE(log.fileName(), dir.filePath(QStringLiteral("logs/console.log")));
}

// Writing the log's own file reports a failure, whichever change asked for the file.
void TestSettings::logFileNotWritten_data()
{
    QTest::addColumn<bool>("enableFirst");
    QTest::newRow("switched on") << false;
    QTest::newRow("name changed while on") << true;
}

void TestSettings::logFileNotWritten()
{
    QFETCH(bool, enableFirst);
    QTemporaryDir dir;
    // In a folder that is not there: the file cannot be made.
    const QString path = dir.filePath(QStringLiteral("missing/console.log"));
    Log log;
    if (enableFirst)
        log.setEnabled(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("message log: log file .*missing/console\\.log not written"));
    if (enableFirst) {
        log.setUrl(QUrl::fromLocalFile(path));
    } else {
        log.setUrl(QUrl::fromLocalFile(path));
        log.setEnabled(true);
    }
    QVERIFY(!QFileInfo::exists(path));
    // Nothing else changes: the name is kept, and writing stays on.
    QCOMPARE(log.fileName(), path);
    QVERIFY(log.enabled());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
