// Documents read off the owner's thread: applied there in the order given, the newest of a
// kind at the end of the order, in its predecessor's stead; none after a drop or the reader's
// end.

#include "srcs/base/documentreader.h"
#include "tests/common/testtiming.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A reader of `kinds` kinds whose applies write "<kind>:<bytes>" to `applied`; a read waits
// for `gate` while it is given one.
std::unique_ptr<DocumentReader> recordingReader(int kinds, QStringList &applied, QSemaphore *gate = nullptr,
                                                 QList<QThread *> *readOn = nullptr)
{
    auto reader = std::make_unique<DocumentReader>();
    for (int kind = 0; kind < kinds; ++kind) {
        reader->addKind([kind, &applied, gate, readOn](const QByteArray &bytes) -> DocumentReader::Apply {
            if (gate)
                gate->acquire();
            QThread *const thread = QThread::currentThread();
            return [kind, bytes, thread, &applied, readOn] {
                applied << QStringLiteral("%1:%2").arg(kind).arg(QString::fromLatin1(bytes));
                if (readOn)
                    *readOn << thread;
            };
        });
    }
    return reader;
}

bool settled(const DocumentReader &reader)
{
    return QTest::qWaitFor([&reader] { return reader.isIdle(); }, zel::test::patience());
}

} // namespace

class TestDocumentReader : public QObject
{
    Q_OBJECT

private slots:
    void appliesInOrderTheNewestOfEachKind_data();
    void appliesInOrderTheNewestOfEachKind();
    void pendingKinds();
    void documentsOfAKindGivenWhileOneIsReadFollowIt();
    void droppedOrEndedAppliesNothing();
};

void TestDocumentReader::appliesInOrderTheNewestOfEachKind_data()
{
    // Each document "<kind>:<bytes>".
    QTest::addColumn<QStringList>("given");
    // The first document is read while the others are given.
    QTest::addColumn<bool>("firstBeingRead");
    QTest::addColumn<QStringList>("applied");
    QTest::newRow("kinds replaced") << QStringList{"1:a", "0:b", "1:c", "2:d", "0:e"} << false
                                    << QStringList{"1:c", "2:d", "0:e"};
    // Kind 0 a layout, 1 its status, 2 a path network: a status never goes before a layout
    // that came before it, which would leave the layout's points without theirs.
    QTest::newRow("layout between two statuses")
        << QStringList{"2:N2", "1:S1", "0:L2", "1:S2"} << false << QStringList{"2:N2", "0:L2", "1:S2"};
    QTest::newRow("layout between two statuses, reader busy")
        << QStringList{"2:N2", "1:S1", "0:L2", "1:S2"} << true << QStringList{"2:N2", "0:L2", "1:S2"};
    QTest::newRow("status being read, layout and status after")
        << QStringList{"1:S1", "0:L2", "1:S2"} << true << QStringList{"1:S1", "0:L2", "1:S2"};
}

// Documents given in one turn: the newest of each kind, in the order the newest came, read
// away from this thread and applied on it, none before the turn ends.
void TestDocumentReader::appliesInOrderTheNewestOfEachKind()
{
    QFETCH(QStringList, given);
    QFETCH(bool, firstBeingRead);
    QFETCH(QStringList, applied);
    QStringList done;
    QList<QThread *> readOn;
    QSemaphore gate;
    const auto reader = recordingReader(3, done, firstBeingRead ? &gate : nullptr, &readOn);
    for (int i = 0; i < given.size(); ++i) {
        const QStringList parts = given.at(i).split(QLatin1Char(':'));
        reader->read(parts.at(0).toInt(), parts.at(1).toLatin1());
        // Its read starts on the turn after: waits for the gate there.
        if (i == 0 && firstBeingRead)
            QCoreApplication::processEvents();
    }
    QVERIFY(done.isEmpty());
    QVERIFY(!reader->isIdle());
    gate.release(int(given.size()));
    QVERIFY(settled(*reader));
    QCOMPARE(done, applied);
    for (QThread *thread : qAsConst(readOn))
        QVERIFY(thread != QThread::currentThread());
}

// A kind is pending while its document waits, is read, or is on its way to be applied; once
// applied or dropped it is not, and other kinds' documents do not make it so.
void TestDocumentReader::pendingKinds()
{
    QStringList applied;
    QSemaphore gate;
    const auto reader = recordingReader(3, applied, &gate);
    const auto isPending = [&reader](std::initializer_list<int> kinds) {
        return std::any_of(kinds.begin(), kinds.end(), [&reader](int kind) { return !reader->pending(kind).isEmpty(); });
    };
    QVERIFY(!isPending({0, 1, 2}));
    reader->read(0, "waits");
    QVERIFY(isPending({0}));
    QVERIFY(!isPending({1, 2}));
    QCoreApplication::processEvents();
    // Being read; another of its kind waits behind it.
    QVERIFY(isPending({2, 0}));
    reader->read(0, "next");
    QCOMPARE(reader->pending(0), QList<QByteArray>({"waits", "next"}));
    reader->read(0, "newest");
    QCOMPARE(reader->pending(0), QList<QByteArray>({"waits", "newest"}));
    reader->read(1, "waits");
    QVERIFY(isPending({1}));
    gate.release(1);
    // Read, and on its way to be applied: still pending until it is.
    QVERIFY(QTest::qWaitFor([&gate] { return gate.available() == 0; }, zel::test::patience()));
    QVERIFY(isPending({0}));
    QVERIFY(QTest::qWaitFor([&applied] { return !applied.isEmpty(); }, zel::test::patience()));
    QCOMPARE(applied, QStringList{"0:waits"});
    QVERIFY(isPending({1}));
    reader->drop();
    QVERIFY(!isPending({0, 1, 2}));
    QVERIFY(reader->pending(0).isEmpty());
    gate.release(2);
    QVERIFY(settled(*reader));
    QCOMPARE(applied, QStringList{"0:waits"});
}

// A kind's document given while its last one is being read is not lost: it is read next.
void TestDocumentReader::documentsOfAKindGivenWhileOneIsReadFollowIt()
{
    QStringList applied;
    QSemaphore gate;
    const auto reader = recordingReader(1, applied, &gate);
    reader->read(0, "1");
    // Read once the turn ends.
    QCoreApplication::processEvents();
    reader->read(0, "2");
    reader->read(0, "3");
    gate.release(2);
    QVERIFY(settled(*reader));
    QCOMPARE(applied, QStringList({"0:1", "0:3"}));
}

// What is being read, or waits, when the connection ends (drop) or the reader goes is not
// applied; documents given after a drop are.
void TestDocumentReader::droppedOrEndedAppliesNothing()
{
    QStringList applied;
    QSemaphore gate;
    auto reader = recordingReader(2, applied, &gate);
    reader->read(0, "being read");
    QCoreApplication::processEvents();
    reader->read(1, "waiting");
    reader->drop();
    gate.release(8);
    QVERIFY(settled(*reader));
    QVERIFY(applied.isEmpty());
    reader->read(1, "after");
    QVERIFY(settled(*reader));
    QCOMPARE(applied, QStringList({"1:after"}));

    reader->read(0, "at the end");
    QCoreApplication::processEvents();
    reader.reset();
    QCoreApplication::processEvents();
    QCOMPARE(applied, QStringList({"1:after"}));
}

QTEST_GUILESS_MAIN(TestDocumentReader)
#include "tst_documentreader.moc"
