// The pool of large frame bodies: a kept buffer is handed out again only once nobody else
// holds it, only for a body of about its size, and the pool stays bounded. (A buffer that is
// not handed out stays kept, so a new one cannot have its address.)

#include "rpc/bodypool.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using zel::rpc::BodyPool;

class TestBodyPool : public QObject
{
    Q_OBJECT

private slots:
    void reuse_data()
    {
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<bool>("stillHeld");
        QTest::addColumn<bool>("reused");
        const qint64 mib = 1024 * 1024;
        QTest::newRow("same size, released") << mib << mib << false << true;
        QTest::newRow("smaller ask within half") << mib << mib / 2 + 1 << false << true;
        QTest::newRow("same size, still held") << mib << mib << true << false;
        QTest::newRow("larger ask") << mib << mib + 1 << false << false;
        QTest::newRow("far smaller ask") << mib << mib / 4 << false << false;
    }

    void reuse()
    {
        QFETCH(qint64, kept);
        QFETCH(qint64, asked);
        QFETCH(bool, stillHeld);
        QFETCH(bool, reused);
        BodyPool pool;
        QByteArray body = pool.take(kept);
        QCOMPARE(body.size(), int(kept));
        body.fill('k');
        const char *keptData = body.constData();
        pool.keep(body);
        QByteArray holder;
        if (stillHeld)
            holder = body;
        body = QByteArray();

        const QByteArray next = pool.take(asked);
        QCOMPARE(next.size(), int(asked));
        QCOMPARE(next.constData() == keptData, reused);
        if (stillHeld)
            QCOMPARE(holder, QByteArray(int(kept), 'k'));
    }

    // However many bodies are kept, the pool holds a bounded number: the newest, once their
    // users are done with them.
    void bounded()
    {
        BodyPool pool;
        std::vector<QByteArray> held;
        for (int i = 0; i < 3 * BodyPool::kBuffers; ++i) {
            QByteArray body = pool.take(BodyPool::kSmallestBytes);
            body.fill(char('a' + i));
            pool.keep(body);
            held.push_back(body);
        }
        std::vector<const char *> newest;
        for (size_t i = held.size() - BodyPool::kBuffers; i < held.size(); ++i)
            newest.push_back(held[i].constData());
        for (int i = 0; i < int(held.size()); ++i)
            QCOMPARE(held[size_t(i)], QByteArray(int(BodyPool::kSmallestBytes), char('a' + i)));
        held.clear();

        std::vector<QByteArray> again;
        int reused = 0;
        for (int i = 0; i < 2 * BodyPool::kBuffers; ++i) {
            again.push_back(pool.take(BodyPool::kSmallestBytes));
            if (std::find(newest.begin(), newest.end(), again.back().constData()) != newest.end())
                ++reused;
        }
        QCOMPARE(reused, BodyPool::kBuffers);
    }
};

QTEST_GUILESS_MAIN(TestBodyPool)
#include "tst_bodypool.moc"
