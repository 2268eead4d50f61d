// The job list: merging documents into the jobs held (rows stay with their jobs), the model's
// rows and roles, matching, follow-person lookup and the ids of the console's own jobs.

#include "srcs/controller/job.h"
#include "srcs/controller/jobcontainer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList debugLines;

void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && qstrcmp(context.category, "console.jobs") == 0)
        debugLines << message;
}

// A job object in a document: {"id": id, ...extra}.
QByteArray document(const QList<QByteArray> &jobs)
{
    QByteArray out("{\"DATA\":[");
    for (int i = 0; i < jobs.size(); ++i)
        out += (i ? "," : "") + jobs.at(i);
    return out + "]}";
}

const QByteArray Job3 = "{\"id\":3,\"robotid\":1,\"type\":\"followperson\",\"state\":\"started\",\"error-state\":\"\"}";
const QByteArray Job3Finished = "{\"id\":3,\"robotid\":1,\"type\":\"followperson\",\"state\":\"finished\",\"error-state\":\"\"}";
const QByteArray Job3Reordered = "{\"state\":\"started\",\"error-state\":\"\",\"type\":\"followperson\",\"robotid\":1,\"id\":3}";
const QByteArray Job5 = "{\"id\":5,\"robotid\":2,\"type\":\"drive\",\"state\":\"waiting\",\"error-state\":\"blocked\",\"target\":7}";
const QByteArray Job9 = "{\"id\":9,\"robotid\":1,\"type\":\"followperson\",\"state\":\"started\"}";

// Everything the model said, one line per signal.
class ModelLog : public QObject
{
public:
    explicit ModelLog(JobContainer *jobs)
    {
        connect(jobs, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int) { lines << QStringLiteral("insert %1").arg(first); });
        connect(jobs, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int) { lines << QStringLiteral("remove %1").arg(first); });
        connect(jobs, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            lines << QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row());
        });
        connect(jobs, &QAbstractItemModel::modelReset, this, [this] { lines << QStringLiteral("reset"); });
        connect(jobs, &JobContainer::countChanged, this, [this] { lines << QStringLiteral("count"); });
    }
    QStringList lines;
};

QList<int> ids(const JobContainer &jobs)
{
    QList<int> out;
    for (int row = 0; row < jobs.rowCount(); ++row)
        out << jobs.data(jobs.index(row), JobContainer::JobIdRole).toInt();
    return out;
}

} // namespace

class TestJobs : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void rowsAndRoles();
    void longTextsCut_data();
    void longTextsCut();
    void findJobs_data();
    void findJobs();
    void personTracking();
    void newJobId();
};

void TestJobs::merge_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("signalLines");
    QTest::addColumn<QList<int>>("idsAfter");
    QTest::addColumn<QString>("debugLine");
    QTest::addColumn<bool>("job3Kept");

    const QByteArray both = document({Job3, Job5});
    QTest::newRow("identical bytes") << both << both << QStringList() << QList<int>{3, 5}
                                     << "JobContainer::load - Received identical smartjoblist data" << true;
    QTest::newRow("same content reordered") << both << document({Job5, Job3Reordered}) << QStringList()
                                            << QList<int>{3, 5}
                                            << "JobContainer::load - jobs are identical to current jobs" << true;
    QTest::newRow("state change keeps the row") << both << document({Job3Finished, Job5})
                                                << QStringList{"changed 0-0"} << QList<int>{3, 5} << "" << true;
    QTest::newRow("removal") << both << document({Job5}) << QStringList{"remove 0", "count"} << QList<int>{5}
                             << "removeJob 3" << false;
    QTest::newRow("insertion in id order") << document({Job3, Job9}) << document({Job9, Job5, Job3})
                                           << QStringList{"insert 1", "count"} << QList<int>{3, 5, 9} << "" << true;
    QTest::newRow("change, insert and remove") << both << document({Job9, Job3Finished})
                                               << QStringList{"changed 0-0", "insert 2", "count", "remove 1", "count"}
                                               << QList<int>{3, 9} << "" << true;
    QTest::newRow("parse error resets") << both << QByteArray("{\"DATA\":[") << QStringList{"reset", "count"}
                                        << QList<int>{} << "" << false;
    QTest::newRow("not an object resets") << both << QByteArray("[1,2]") << QStringList{"reset", "count"}
                                          << QList<int>{} << "" << false;
    QTest::newRow("no DATA empties") << both << QByteArray("{\"data\":[]}")
                                     << QStringList{"remove 0", "count", "remove 0", "count"} << QList<int>{} << ""
                                     << false;
    // The later entry of a repeated id wins; the earlier one is deleted (LeakSanitizer checks).
    QTest::newRow("repeated id") << both << document({Job3, Job5, Job3Finished}) << QStringList{"changed 0-0"}
                                 << QList<int>{3, 5} << "" << true;
    QTest::newRow("entries without id") << QByteArray() << document({"{\"a\":1}", "{\"a\":2}", "7"})
                                        << QStringList{"insert 0", "count"} << QList<int>{-1} << "" << false;
}

void TestJobs::merge()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, signalLines);
    QFETCH(QList<int>, idsAfter);
    QFETCH(QString, debugLine);
    QFETCH(bool, job3Kept);

    JobContainer jobs;
    if (!first.isNull())
        jobs.load(first);
    const QList<Job *> before = jobs.findJobs({{QStringLiteral("id"), 3}});
    QPointer<Job> job3(before.value(0));

    ModelLog log(&jobs);
    debugLines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("console.jobs.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    jobs.load(second);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(log.lines, signalLines);
    QCOMPARE(ids(jobs), idsAfter);
    QCOMPARE(jobs.count(), idsAfter.size());
    if (!debugLine.isEmpty())
        QVERIFY2(debugLines.contains(debugLine), qPrintable(debugLines.join(QLatin1Char('\n'))));
    if (job3Kept) {
        QVERIFY(job3);
        QCOMPARE(jobs.findJobs({{QStringLiteral("id"), 3}}).value(0), job3.data());
    } else if (!first.isNull()) {
        QVERIFY(job3.isNull());
    }
}

void TestJobs::rowsAndRoles()
{
    JobContainer jobs;
    jobs.load(document({Job5, "{\"type\":\"x\",\"robotid\":4,\"id\":1}"}));
    const QHash<int, QByteArray> names = jobs.roleNames();
    QCOMPARE(names.value(257), QByteArray("jobId"));
    QCOMPARE(names.value(263), QByteArray("jobValues"));
    QCOMPARE(ids(jobs), (QList<int>{1, 5}));
    const QModelIndex row1 = jobs.index(1);
    QCOMPARE(jobs.data(row1, JobContainer::RobotIdRole).toInt(), 2);
    QCOMPARE(jobs.data(row1, JobContainer::JobTypeRole).toString(), QStringLiteral("drive"));
    QCOMPARE(jobs.data(row1, JobContainer::JobErrorRole).toString(), QStringLiteral("blocked"));
    QCOMPARE(jobs.data(row1, JobContainer::JobStateRole).toString(), QStringLiteral("waiting"));
    QCOMPARE(jobs.data(jobs.index(0), JobContainer::JobKeysRole).toStringList(),
             (QStringList{"id", "robotid", "type"}));
    QCOMPARE(jobs.data(jobs.index(0), JobContainer::JobValuesRole).toList(), (QVariantList{1.0, 4.0, "x"}));
    QCOMPARE(jobs.data(row1, Qt::DisplayRole).toString(), QStringLiteral("na"));
    QCOMPARE(jobs.data(jobs.index(2), JobContainer::JobIdRole).toString(), QStringLiteral("index out of range"));
    QCOMPARE(jobs.data(QModelIndex(), JobContainer::JobIdRole).toString(), QStringLiteral("index out of range"));
}

void TestJobs::longTextsCut_data()
{
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("shown");

    const QByteArray mega(1024 * 1024, 'm');
    const QString cut = QString(1024, QLatin1Char('m'));
    QTest::newRow("state") << "{\"id\":1,\"state\":\"" + mega + "\"}" << int(JobContainer::JobStateRole) << QVariant(cut);
    QTest::newRow("error") << "{\"id\":1,\"error-state\":\"" + mega + "\"}" << int(JobContainer::JobErrorRole)
                           << QVariant(cut);
    QTest::newRow("type") << "{\"id\":1,\"type\":\"" + mega + "\"}" << int(JobContainer::JobTypeRole) << QVariant(cut);
    QTest::newRow("key") << "{\"id\":1,\"" + mega + "\":2}" << int(JobContainer::JobKeysRole)
                         << QVariant(QStringList({"id", cut}));
    QTest::newRow("value") << "{\"id\":1,\"x\":\"" + mega + "\"}" << int(JobContainer::JobValuesRole)
                           << QVariant(QVariantList({1.0, cut}));
    // A list or an object is shown as its JSON, which any number of texts could make long.
    QByteArray many("[");
    for (int i = 0; i < 1000; ++i)
        many += (i ? ",\"" : "\"") + QByteArray(100, 'l') + "\"";
    many += "]";
    QTest::newRow("list of texts") << "{\"id\":1,\"x\":" + many + "}" << int(JobContainer::JobValuesRole)
                                   << QVariant(QVariantList({1.0, QString::fromUtf8(many.left(1024))}));
    QTest::newRow("short object") << QByteArray("{\"id\":1,\"x\":{\"a\":[1,\"b\"]}}") << int(JobContainer::JobValuesRole)
                                  << QVariant(QVariantList({1.0, QStringLiteral("{\"a\":[1,\"b\"]}")}));
}

// Every text of a job is shown in the list without eliding: the model cuts each.
void TestJobs::longTextsCut()
{
    QFETCH(QByteArray, job);
    QFETCH(int, role);
    QFETCH(QVariant, shown);

    JobContainer jobs;
    jobs.load(document({job}));
    QCOMPARE(jobs.rowCount(), 1);
    QCOMPARE(jobs.data(jobs.index(0), role), shown);
}

void TestJobs::findJobs_data()
{
    QTest::addColumn<QVariantMap>("search");
    QTest::addColumn<QList<int>>("found");
    QTest::newRow("empty search") << QVariantMap() << QList<int>{3, 5, 9};
    QTest::newRow("int matches a JSON number") << QVariantMap{{"robotid", 1}} << QList<int>{3, 9};
    QTest::newRow("two keys") << QVariantMap{{"robotid", 1}, {"state", "started"}} << QList<int>{3, 9};
    QTest::newRow("key only some have") << QVariantMap{{"target", 7}} << QList<int>{5};
    QTest::newRow("value differs") << QVariantMap{{"robotid", 8}} << QList<int>{};
    QTest::newRow("text to number fails") << QVariantMap{{"type", 3}} << QList<int>{};
}

void TestJobs::findJobs()
{
    QFETCH(QVariantMap, search);
    QFETCH(QList<int>, found);
    JobContainer jobs;
    jobs.load(document({Job9, Job5, Job3}));
    QList<int> result;
    for (const Job *job : jobs.findJobs(search))
        result << job->jobId();
    QCOMPARE(result, found);
}

void TestJobs::personTracking()
{
    JobContainer jobs;
    jobs.load(document({Job9, Job5, Job3}));
    QCOMPARE(jobs.personTrackingEnabled(1), 3); // two started follow-person jobs: the smaller id
    QCOMPARE(jobs.personTrackingEnabled(2), 0); // a drive job only
    QCOMPARE(jobs.personTrackingEnabled(7), 0);
    jobs.load(document({Job3Finished, Job5}));
    QCOMPARE(jobs.personTrackingEnabled(1), 0);
}

void TestJobs::newJobId()
{
    JobContainer jobs;
    const int id = jobs.newJobId();
    QVERIFY(id >= 65535 && id <= 131070);
    // With every id of the range but one taken, that one comes back, without spinning.
    QByteArray all("{\"DATA\":[");
    for (int taken = 65535; taken <= 131070; ++taken) {
        if (taken != 100000)
            all += "{\"id\":" + QByteArray::number(taken) + "},";
    }
    all.chop(1);
    jobs.load(all + "]}");
    QCOMPARE(jobs.count(), 65535);
    QCOMPARE(jobs.newJobId(), 100000);
}

QTEST_GUILESS_MAIN(TestJobs)
#include "tst_jobs.moc"
