// An item's links to the object it follows: each named signal of the object calls its shared
// script function with the item, until the item follows another object or none.

#include "srcs/base/utils.h"

#include <QJSEngine>
#include <QObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

class TestItemLinks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void signalsCallTheirFunctionsWithTheItem();
    void twoFunctionsOfOneSignalRunOnceEach();
    void followingAnotherObjectLeavesTheFirst();
    void aDeletedObjectIsLeftWithoutHarm();
    void anUnknownSignalIsToldAndNotLinked();

private:
    // The names of the items that the links called, in order.
    QStringList calls() const;
    void define(const QString &links);

    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<Utils> m_utils;
    std::unique_ptr<QObject> m_item;
};

void TestItemLinks::init()
{
    m_engine = std::make_unique<QJSEngine>();
    m_utils = std::make_unique<Utils>();
    m_item = std::make_unique<QObject>();
    m_item->setObjectName(QStringLiteral("item"));
    // The item is the engine's to hand to the functions, as a scene item is.
    m_engine->newQObject(m_item.get());
    m_engine->evaluate(QStringLiteral("var calls = []"));
}

void TestItemLinks::cleanup()
{
    m_item.reset();
    m_utils.reset();
    m_engine.reset();
}

QStringList TestItemLinks::calls() const
{
    return m_engine->globalObject().property(QStringLiteral("calls")).toVariant().toStringList();
}

void TestItemLinks::define(const QString &links)
{
    m_utils->defineLinks(QStringLiteral("test"), m_engine->evaluate(links));
}

void TestItemLinks::signalsCallTheirFunctionsWithTheItem()
{
    define(QStringLiteral("[\"objectNameChanged(QString)\", function (item) { calls.push('name ' + item.objectName) },"
                          " \"destroyed()\", function (item) { calls.push('gone ' + item.objectName) }]"));
    QObject followed;
    m_utils->follow(m_item.get(), &followed, QStringLiteral("test"));
    followed.setObjectName(QStringLiteral("a"));
    followed.setObjectName(QStringLiteral("b"));
    QCOMPARE(calls(), (QStringList{QStringLiteral("name item"), QStringLiteral("name item")}));
    // Following none leaves every link.
    m_utils->follow(m_item.get(), nullptr, QStringLiteral("test"));
    followed.setObjectName(QStringLiteral("c"));
    QCOMPARE(calls().size(), 2);
}

// Two functions for one signal: the signal calls each once, also after following it again.
void TestItemLinks::twoFunctionsOfOneSignalRunOnceEach()
{
    define(QStringLiteral("[\"objectNameChanged(QString)\", function (item) { calls.push('first') },"
                          " \"objectNameChanged(QString)\", function (item) { calls.push('second') }]"));
    QObject followed;
    m_utils->follow(m_item.get(), &followed, QStringLiteral("test"));
    followed.setObjectName(QStringLiteral("a"));
    QCOMPARE(calls(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    m_utils->follow(m_item.get(), &followed, QStringLiteral("test"));
    followed.setObjectName(QStringLiteral("b"));
    QCOMPARE(calls(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("first"),
                                   QStringLiteral("second")}));
}

void TestItemLinks::followingAnotherObjectLeavesTheFirst()
{
    define(QStringLiteral("[\"objectNameChanged(QString)\", function (item) { calls.push(item.objectName) }]"));
    QObject first;
    QObject second;
    m_utils->follow(m_item.get(), &first, QStringLiteral("test"));
    m_utils->follow(m_item.get(), &second, QStringLiteral("test"));
    first.setObjectName(QStringLiteral("a"));
    QVERIFY(calls().isEmpty());
    second.setObjectName(QStringLiteral("b"));
    QCOMPARE(calls(), QStringList{QStringLiteral("item")});
    // The same object again: one link, not two.
    m_utils->follow(m_item.get(), &second, QStringLiteral("test"));
    second.setObjectName(QStringLiteral("c"));
    QCOMPARE(calls().size(), 2);
}

void TestItemLinks::aDeletedObjectIsLeftWithoutHarm()
{
    define(QStringLiteral("[\"objectNameChanged(QString)\", function (item) { calls.push(item.objectName) }]"));
    auto followed = std::make_unique<QObject>();
    m_utils->follow(m_item.get(), followed.get(), QStringLiteral("test"));
    followed.reset();
    QObject next;
    m_utils->follow(m_item.get(), &next, QStringLiteral("test"));
    next.setObjectName(QStringLiteral("a"));
    QCOMPARE(calls(), QStringList{QStringLiteral("item")});

    // An item deleted takes its links with it: the object's signals reach nothing.
    m_item.reset();
    next.setObjectName(QStringLiteral("b"));
    QCOMPARE(calls().size(), 1);
}

void TestItemLinks::anUnknownSignalIsToldAndNotLinked()
{
    define(QStringLiteral("[\"noSuchSignal()\", function (item) { calls.push(item.objectName) },"
                          " \"objectNameChanged(QString)\", function (item) { calls.push(item.objectName) }]"));
    QObject followed;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No signal .*noSuchSignal")));
    m_utils->follow(m_item.get(), &followed, QStringLiteral("test"));
    followed.setObjectName(QStringLiteral("a"));
    QCOMPARE(calls(), QStringList{QStringLiteral("item")});
    // Links never defined: told, and the item follows nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No links defined as .*other")));
    m_utils->follow(m_item.get(), &followed, QStringLiteral("other"));
    followed.setObjectName(QStringLiteral("b"));
    QCOMPARE(calls().size(), 1);
}

QTEST_GUILESS_MAIN(TestItemLinks)
#include "tst_itemlinks.moc"
