// Documents read off the owner's thread: applied there in the order given, the newest of a
// kind in its predecessor's place, none after a drop or the reader's end.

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
    void appliesInOrderTheNewestOfEachKind();
    void documentsOfAKindGivenWhileOneIsReadFollowIt();
    void droppedOrEndedAppliesNothing();
};

// Documents given in one turn: each kind where it first came, with its newest bytes, read
// away from this thread and applied on it, none before the turn ends.
void TestDocumentReader::appliesInOrderTheNewestOfEachKind()
{
    QStringList applied;
    QList<QThread *> readOn;
    const auto reader = recordingReader(3, applied, nullptr, &readOn);
    reader->read(1, "a");
    reader->read(0, "b");
    reader->read(1, "c");
    reader->read(2, "d");
    reader->read(0, "e");
    QVERIFY(applied.isEmpty());
    QVERIFY(!reader->isIdle());
    QVERIFY(settled(*reader));
    QCOMPARE(applied, QStringList({"1:c", "0:e", "2:d"}));
    for (QThread *thread : qAsConst(readOn))
        QVERIFY(thread != QThread::currentThread());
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
