// Debug drawings: the document sequences (creation, update, class switch, removal), image
// ranges against the payload, images decoded off the GUI thread and documents applied in
// order, the cap per robot, the image provider's ids, the text allow-list, and objects handed
// to QML that survive its collector.

#include "srcs/drawings/circledebugobject.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/drawings/debugobjectsimageprovider.h"
#include "srcs/drawings/imagedebugobject.h"
#include "srcs/drawings/linedebugobject.h"
#include "srcs/base/peerimagedecoder.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/drawings/textdebugobject.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/peerimages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace PeerImages;

using Documents = QVector<QPair<QByteArray, QByteArray>>; // JSON and payload
Q_DECLARE_METATYPE(Documents)

namespace {

// What the registry said, in order: signals of the registry and its objects, and its removal
// lines.
QStringList events;
QtMessageHandler previousHandler = nullptr;

void recordRemovals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg) {
        previousHandler(type, context, message);
        return;
    }
    if (qstrcmp(context.category, "console.drawings") == 0 && message.startsWith(QLatin1String("Remove ")))
        events << message;
}

QString kindOf(const DebugObject *object)
{
    switch (object->type()) {
    case DebugObject::LineType:
        return QStringLiteral("line");
    case DebugObject::CircleType:
        return QStringLiteral("circle");
    case DebugObject::ImageType:
        return QStringLiteral("image");
    case DebugObject::TextType:
        return QStringLiteral("text");
    }
    return QStringLiteral("?");
}

DebugObject *objectOf(const DebugObjects &registry, int robotId, const QString &key)
{
    return registry.getObject(robotId, key).value<DebugObject *>();
}

// Follows the registry's signals: every event, and the drawings alive as "key:kind".
class Recorder : public QObject
{
public:
    explicit Recorder(DebugObjects *registry)
    {
        connect(registry, &DebugObjects::objectAdded, this, [this, registry](int robotId, const QString &key) {
            DebugObject *object = objectOf(*registry, robotId, key);
            QVERIFY(object);
            const QString name = kindOf(object) + QLatin1Char(' ') + key;
            events << QStringLiteral("added ") + name;
            alive.insert(name);
            connect(object, &DebugObject::dataChanged, this, [name] { events << QStringLiteral("changed ") + name; });
            connect(object, &DebugObject::removed, this, [this, name] {
                events << QStringLiteral("removed ") + name;
                alive.remove(name);
            });
        });
    }
    QStringList aliveSorted() const
    {
        QStringList out = alive.values();
        out.sort();
        return out;
    }
    QSet<QString> alive;
};

void loadAll(DebugObjects &registry, int robotId, const Documents &documents)
{
    for (const auto &document : documents) {
        registry.loadData(robotId, document.first, document.second);
        QTRY_VERIFY_WITH_TIMEOUT(!registry.isLoading(robotId), zel::test::patience(20000));
    }
}

QByteArray line(const char *key, const char *cs = "")
{
    return QStringLiteral(R"({"lines":[{"key":"%1","x0":0,"y0":0,"x1":1,"y1":1,"width":0.1,"color":"red","cs":"%2"}]})")
        .arg(QLatin1String(key), QLatin1String(cs))
        .toUtf8();
}

QByteArray imageDocument(const char *key, qint64 offset, qint64 size)
{
    return QStringLiteral(R"({"images":[{"key":"%1","offset":%2,"size":%3,"opacity":0.5,"x":1,"y":2}]})")
        .arg(QLatin1String(key))
        .arg(offset)
        .arg(size)
        .toUtf8();
}

const QByteArray Png = encode(pattern(4, 3), "PNG");
const QByteArray Prefix(10, 'x');

} // namespace

class TestDebugObjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void documentSequences_data();
    void documentSequences();
    void valuesFromDocument();
    void getObject();
    void documentsInOrderWhileImagesDecode();
    void clearDropsDocumentOnItsWay();
    void capPerRobot();
    void pixelBudget_data();
    void pixelBudget();
    void imageProvider_data();
    void imageProvider();
    void textAllowList();
    void textBounded_data();
    void textBounded();
    void objectsSurviveTheCollector();
    void destructionRemovesEverything();
};

void TestDebugObjects::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("console.drawings.debug=true"));
    previousHandler = qInstallMessageHandler(recordRemovals);
}

void TestDebugObjects::cleanup()
{
    events.clear();
}

void TestDebugObjects::documentSequences_data()
{
    QTest::addColumn<int>("robotId");
    QTest::addColumn<Documents>("documents");
    QTest::addColumn<QString>("warning"); // expected warning, a pattern
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<QStringList>("expectedAlive");

    const QByteArray twoLines = R"({"lines":[{"key":"a"},{"key":"b"}]})";
    const QByteArray lineA = R"({"lines":[{"key":"a"}]})";
    const QByteArray texts = R"({"texts":[{"key":"t","text":"hi","color":"red"}]})";
    const QByteArray empty;

    QTest::newRow("second document drops a line")
        << 1 << Documents{{twoLines, empty}, {lineA, empty}} << QString()
        << QStringList{"added line a", "added line b", "changed line a", "Remove robotId: 1 key: b", "removed line b"}
        << QStringList{"line a"};
    QTest::newRow("class switch under one key")
        << 1 << Documents{{R"({"lines":[{"key":"a"}],"circles":[{"key":"a"}]})", empty}} << QString()
        << QStringList{"added line a", "Remove robotId: 1 key: a", "removed line a", "added circle a"}
        << QStringList{"circle a"};
    QTest::newRow("text replaces a line")
        << 1 << Documents{{lineA, empty}, {R"({"texts":[{"key":"a"}]})", empty}} << QString()
        << QStringList{"added line a", "Remove robotId: 1 key: a", "removed line a", "added text a"}
        << QStringList{"text a"};
    QTest::newRow("same text again changes nothing")
        << 1 << Documents{{texts, empty}, {texts, empty}} << QString() << QStringList{"added text t"}
        << QStringList{"text t"};
    QTest::newRow("changed text")
        << 1 << Documents{{texts, empty}, {R"({"texts":[{"key":"t","text":"ho"}]})", empty}} << QString()
        << QStringList{"added text t", "changed text t"} << QStringList{"text t"};
    QTest::newRow("empty document removes all")
        << 2 << Documents{{R"({"lines":[{"key":"a"}],"circles":[{"key":"c"}]})", empty}, {"{}", empty}} << QString()
        << QStringList{"added line a", "added circle c", "Remove robotId: 2 key: a", "removed line a",
                       "Remove robotId: 2 key: c", "removed circle c"}
        << QStringList{};
    // The carrot channel keeps its corridor line under this key; a drawing document that does
    // not name it made the line vanish until the next carrot document.
    QTest::newRow("document leaves the corridor line")
        << 2 << Documents{{line("corridorLine"), empty}, {lineA, empty}} << QString()
        << QStringList{"added line corridorLine", "added line a"} << QStringList{"line a", "line corridorLine"};
    QTest::newRow("document that does not parse removes all")
        << 2 << Documents{{lineA, empty}, {"{\"lines\":[", empty}} << QStringLiteral("Debug drawing document not read")
        << QStringList{"added line a", "Remove robotId: 2 key: a", "removed line a"} << QStringList{};
    QTest::newRow("rectangles are ignored, elements not objects read empty")
        << 1 << Documents{{R"({"rectangles":[{"key":"r"}],"lines":[7]})", empty}} << QString()
        << QStringList{"added line "} << QStringList{"line "};
    QTest::newRow("robot frame refused for the fleet master")
        << -1 << Documents{{line("a", "robot"), empty}} << QStringLiteral("robot coordinate system for robotId -1")
        << QStringList{} << QStringList{};
    QTest::newRow("robot frame refused, earlier drawing stays")
        << -1 << Documents{{line("a"), empty}, {line("a", "robot"), empty}}
        << QStringLiteral("robot coordinate system for robotId -1") << QStringList{"added line a"}
        << QStringList{"line a"};
    QTest::newRow("other frames for the fleet master")
        << -1 << Documents{{line("a", "map"), empty}, {line("a"), empty}} << QString()
        << QStringList{"added line a", "changed line a"} << QStringList{"line a"};
    QTest::newRow("robot frame for a robot") << 3 << Documents{{line("a", "robot"), empty}} << QString()
                                             << QStringList{"added line a"} << QStringList{"line a"};

    const QString outside = QStringLiteral("is larger than payloadData.size:");
    QTest::newRow("image to the payload's end")
        << 1 << Documents{{imageDocument("i", 10, Png.size()), Prefix + Png}} << QString()
        << QStringList{"added image i"} << QStringList{"image i"};
    QTest::newRow("image one byte beyond the payload")
        << 1 << Documents{{imageDocument("i", 10, Png.size()), Prefix + Png.chopped(1)}}
        << outside + QString::number(Prefix.size() + Png.size() - 1) << QStringList{} << QStringList{};
    QTest::newRow("offset 10 size 20 in 29 bytes")
        << 1 << Documents{{imageDocument("i", 10, 20), QByteArray(29, 'x')}} << outside + QStringLiteral("29")
        << QStringList{} << QStringList{};
    QTest::newRow("negative offset") << 1 << Documents{{imageDocument("i", -1, 5), Prefix + Png}} << outside
                                     << QStringList{} << QStringList{};
    QTest::newRow("negative size") << 1 << Documents{{imageDocument("i", 0, -1), Prefix + Png}} << outside
                                   << QStringList{} << QStringList{};
    QTest::newRow("range beyond 32 bits") << 1 << Documents{{imageDocument("i", 4294967296, 5), Prefix + Png}}
                                          << outside << QStringList{} << QStringList{};
    QTest::newRow("fractional offset reads 0")
        << 1 << Documents{{R"({"images":[{"key":"i","offset":0.5,"size":)" + QByteArray::number(Png.size()) + "}]}", Png}}
        << QString() << QStringList{"added image i"} << QStringList{"image i"};
    QTest::newRow("refused image removes the earlier one")
        << 1 << Documents{{imageDocument("i", 10, Png.size()), Prefix + Png}, {imageDocument("i", 0, 10), Prefix + Png}}
        << QStringLiteral("not a PNG, JPEG, BMP, PGM or PPM image")
        << QStringList{"added image i", "Remove robotId: 1 key: i", "removed image i"} << QStringList{};
    QTest::newRow("refused image, key named again")
        << 1
        << Documents{{imageDocument("i", 10, Png.size()), Prefix + Png},
                     {R"({"lines":[{"key":"i"}],"images":[{"key":"i","offset":0,"size":10}]})", Prefix + Png}}
        << QStringLiteral("not a PNG") << QStringList{"added image i", "Remove robotId: 1 key: i", "removed image i", "added line i"}
        << QStringList{"line i"};
    QTest::newRow("image decoded, then replaced by a line")
        << 1 << Documents{{imageDocument("i", 10, Png.size()), Prefix + Png}, {line("i"), empty}} << QString()
        << QStringList{"added image i", "Remove robotId: 1 key: i", "removed image i", "added line i"}
        << QStringList{"line i"};
}

void TestDebugObjects::documentSequences()
{
    QFETCH(int, robotId);
    QFETCH(Documents, documents);
    QFETCH(QString, warning);
    QFETCH(QStringList, expectedEvents);
    QFETCH(QStringList, expectedAlive);

    DebugObjects registry;
    Recorder recorder(&registry);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    loadAll(registry, robotId, documents);
    QCOMPARE(events, expectedEvents);
    QCOMPARE(recorder.aliveSorted(), expectedAlive);
    for (const QString &name : expectedAlive)
        QCOMPARE(kindOf(objectOf(registry, robotId, name.section(QLatin1Char(' '), 1))), name.section(QLatin1Char(' '), 0, 0));
}

void TestDebugObjects::valuesFromDocument()
{
    DebugObjects registry;
    const QByteArray json = R"({
        "lines": [{"key":"l","x0":1,"y0":2,"x1":3,"y1":4,"width":0.3,"color":"blue","cs":"map"},
                  {"key":"bare"}],
        "circles": [{"key":"c","x":5,"y":6,"radius":0.5,"lineWidth":0.05,"color":"green","fillColor":"yellow"},
                    {"key":"bareCircle"}],
        "images": [{"key":"i","offset":10,"size":)" + QByteArray::number(Png.size()) + R"(,"opacity":0.5,"x":7,"y":8,"cs":"robot"}],
        "texts": [{"key":"t","text":"hello","font.pixelSize":20}]
    })";
    registry.loadData(4, json, Prefix + Png);
    QTRY_VERIFY(!registry.isLoading(4));

    auto *l = qobject_cast<LineDebugObject *>(objectOf(registry, 4, "l"));
    QVERIFY(l);
    QCOMPARE(QVector<double>({l->x0(), l->y0(), l->x1(), l->y1(), l->width()}), QVector<double>({1, 2, 3, 4, 0.3}));
    QCOMPARE(l->color(), QStringLiteral("blue"));
    QCOMPARE(l->cs(), QStringLiteral("map"));
    QCOMPARE(l->robotId(), 4);
    QCOMPARE(l->z(), 1);
    auto *bare = qobject_cast<LineDebugObject *>(objectOf(registry, 4, "bare"));
    QVERIFY(bare);
    QCOMPARE(bare->width(), 0.0);
    QCOMPARE(bare->color(), QString());

    auto *c = qobject_cast<CircleDebugObject *>(objectOf(registry, 4, "c"));
    QVERIFY(c);
    QCOMPARE(QVector<double>({c->x(), c->y(), c->radius(), c->lineWidth()}), QVector<double>({5, 6, 0.5, 0.05}));
    QCOMPARE(c->color(), QStringLiteral("green"));
    QCOMPARE(c->fillColor(), QStringLiteral("yellow"));
    QCOMPARE(qobject_cast<CircleDebugObject *>(objectOf(registry, 4, "bareCircle"))->fillColor(), QString());

    auto *i = qobject_cast<ImageDebugObject *>(objectOf(registry, 4, "i"));
    QVERIFY(i);
    QCOMPARE(QSize(i->width(), i->height()), QSize(4, 3));
    QCOMPARE(QVector<double>({i->x(), i->y(), i->opacity()}), QVector<double>({7, 8, 0.5}));
    QCOMPARE(i->color(), QStringLiteral("black"));
    QCOMPARE(i->cs(), QStringLiteral("robot"));
    QCOMPARE(registry.image(4, "i").pixel(1, 2), pattern(4, 3).pixel(1, 2));

    auto *t = qobject_cast<TextDebugObject *>(objectOf(registry, 4, "t"));
    QVERIFY(t);
    const QVariantMap whole{{"key", "t"}, {"text", "hello"}, {"font.pixelSize", 20}};
    QCOMPARE(t->data(), whole);
    QCOMPARE(t->color(), QStringLiteral("black"));
    QCOMPARE(t->robotId(), 4);
}

void TestDebugObjects::getObject()
{
    DebugObjects registry;
    QVERIFY(!registry.getObject(7, "a").isValid());
    registry.setLine(7, QString(), "a", 0, 0, 1, 1, "red", 0.1);
    const QVariant missing = registry.getObject(7, "b");
    QVERIFY(missing.isValid());
    QCOMPARE(missing.value<DebugObject *>(), nullptr);
    QVERIFY(registry.getObject(7, "a").value<DebugObject *>());
    // removeObject of a key not there makes the robot's entry and writes nothing.
    registry.removeObject(8, "x");
    QVERIFY(registry.getObject(8, "x").isValid());
    QVERIFY(events.isEmpty());
    // clear takes the entry away.
    registry.clear(7);
    QVERIFY(!registry.getObject(7, "a").isValid());
}

void TestDebugObjects::documentsInOrderWhileImagesDecode()
{
    // Three documents in one turn: the first waits for its image, the second (no image) waits
    // behind it and gives way to the third. Another robot's document is not held up.
    DebugObjects registry;
    Recorder recorder(&registry);
    registry.loadData(1, imageDocument("i", 10, Png.size()), Prefix + Png);
    registry.loadData(1, line("second"), QByteArray());
    registry.loadData(1, R"({"lines":[{"key":"i"},{"key":"third"}]})", QByteArray());
    registry.loadData(2, line("other"), QByteArray());
    QCOMPARE(events, QStringList({"added line other"}));
    QVERIFY(registry.isLoading(1));
    QTRY_VERIFY(!registry.isLoading(1));
    QCOMPARE(events, QStringList({"added line other", "added image i", "Remove robotId: 1 key: i", "removed image i",
                                  "added line i", "added line third"}));
}

void TestDebugObjects::clearDropsDocumentOnItsWay()
{
    DebugObjects registry;
    Recorder recorder(&registry);
    registry.setLine(1, QString(), "corridor", 0, 0, 1, 1, "green", 0.2);
    registry.loadData(1, imageDocument("i", 10, Png.size()), Prefix + Png);
    registry.clear(1);
    QTRY_VERIFY(!registry.isLoading(1));
    QCOMPARE(events, QStringList({"added line corridor", "removed line corridor"}));
    QVERIFY(!registry.getObject(1, "i").isValid());

    // Likewise reset(), which also deletes the drawings of every robot.
    registry.setLine(-1, QString(), "m", 0, 0, 1, 1, "red", 0.1);
    registry.setText(3, {{"key", "t"}});
    registry.loadData(2, imageDocument("i", 10, Png.size()), Prefix + Png);
    registry.reset();
    QVERIFY(recorder.alive.isEmpty());
    QTRY_VERIFY(!registry.isLoading(2));
    QVERIFY(!registry.getObject(2, "i").isValid());
    QVERIFY(!registry.getObject(-1, "m").isValid());

    // Documents after the clear are applied again.
    loadAll(registry, 1, {{imageDocument("i", 10, Png.size()), Prefix + Png}});
    QVERIFY(registry.getObject(1, "i").value<DebugObject *>());
}

void TestDebugObjects::capPerRobot()
{
    DebugObjects registry;
    QByteArray json = "{\"lines\":[";
    for (int n = 0; n <= DebugObjects::MaxObjectsPerRobot; ++n)
        json += (n ? ",{\"key\":\"" : "{\"key\":\"") + QByteArray::number(n) + "\"}";
    json += "]}";
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too many: robot 5, key 2000 \\(at most 2000\\)")));
    registry.loadData(5, json, QByteArray());
    QVERIFY(registry.getObject(5, "1999").value<DebugObject *>());
    QCOMPARE(registry.getObject(5, "2000").value<DebugObject *>(), nullptr);
    // Held drawings still change, other robots are not limited, and room made is usable again.
    registry.setLine(5, QString(), "0", 9, 9, 9, 9, "red", 1);
    QCOMPARE(qobject_cast<LineDebugObject *>(objectOf(registry, 5, "0"))->x0(), 9.0);
    registry.setLine(6, QString(), "2000", 0, 0, 0, 0, "red", 1);
    QVERIFY(registry.getObject(6, "2000").value<DebugObject *>());
    registry.removeObject(5, "0");
    registry.setLine(5, QString(), "2000", 0, 0, 0, 0, "red", 1);
    QVERIFY(registry.getObject(5, "2000").value<DebugObject *>());
}

// Steps "key=side" set a side x side image under the key, "-key" removes it; each step
// expects the keys then held and the pixels the budget counts.
void TestDebugObjects::pixelBudget_data()
{
    QTest::addColumn<int>("robotId");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<qint64>("pixels");
    QTest::addColumn<int>("refused");
    // The default budget is 16 megapixels.
    QTest::newRow("within the budget") << 3 << QStringList{"a=3000", "b=2000"} << QStringList{"a", "b"}
                                       << qint64(13000000) << 0;
    QTest::newRow("beyond it refused, the held one stays")
        << 3 << QStringList{"a=3000", "a=1000", "b=3000", "b=4100"} << QStringList{"a", "b"} << qint64(10000000) << 1;
    QTest::newRow("a replacing image counts the old one as freed")
        << 3 << QStringList{"a=3000", "a=3900"} << QStringList{"a"} << qint64(15210000) << 0;
    QTest::newRow("a removed image frees its pixels")
        << 3 << QStringList{"a=3000", "b=3000", "-a", "b=3000", "c=2600"} << QStringList{"b", "c"} << qint64(15760000) << 1;
    QTest::newRow("the fleet master's drawings have their own")
        << -1 << QStringList{"a=3900", "b=1000"} << QStringList{"a"} << qint64(15210000) << 1;
}

void TestDebugObjects::pixelBudget()
{
    QFETCH(int, robotId);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, held);
    QFETCH(qint64, pixels);
    QFETCH(int, refused);
    DebugObjects registry;
    // A robot's budget is shared with its connection, and lives while someone holds it.
    const std::shared_ptr<PixelBudget> budget = PixelBudget::forOwner(robotId);
    const std::shared_ptr<PixelBudget> other = PixelBudget::forOwner(robotId < 0 ? 3 : -1);
    QCOMPARE(budget->limit(), PixelBudget::DefaultPixels);
    other->hold(PixelBudget::CameraSlot, 1000000, QStringLiteral("frame"));
    const quint64 refusedBefore = budget->refused();
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Peer image refused, over its owner's pixel budget:"));
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('-'))) {
            registry.removeObject(robotId, step.mid(1));
            continue;
        }
        const QStringList parts = step.split(QLatin1Char('='));
        const int side = parts.at(1).toInt();
        QImage image(side, side, QImage::Format_Mono);
        image.fill(0);
        registry.setImage(robotId, QStringLiteral("map"), parts.at(0), image, 0, 0, 1);
    }
    QStringList keys;
    for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        if (!registry.image(robotId, key).isNull())
            keys << key;
    }
    QCOMPARE(keys, held);
    QCOMPARE(budget->held(), pixels);
    QCOMPARE(int(budget->refused() - refusedBefore), refused);
    // Another owner's budget is not touched; clearing gives every drawing's pixels back.
    QCOMPARE(other->held(), qint64(1000000));
    registry.clear(robotId);
    QCOMPARE(budget->held(), qint64(0));
    other->release(PixelBudget::CameraSlot);
}

void TestDebugObjects::imageProvider_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("served");
    QTest::newRow("robot and key") << QStringLiteral("-1:img") << true;
    QTest::newRow("two colons") << QStringLiteral("-1:img:") << false;
    QTest::newRow("no colon") << QStringLiteral("-1img") << false;
    QTest::newRow("key of a line") << QStringLiteral("-1:line") << false;
    QTest::newRow("other robot") << QStringLiteral("3:img") << false;
    QTest::newRow("robot not a number reads 0") << QStringLiteral("x:zero") << true;
    // The scene encodes the key; the engine hands it on partly decoded.
    QTest::newRow("encoded percent") << QStringLiteral("-1:%2541") << true;
    QTest::newRow("percent decoded once more is another key") << QStringLiteral("-1:%41") << false;
    QTest::newRow("colon in the key") << QStringLiteral("-1:a:b") << true;
    QTest::newRow("encoded colon in the key") << QStringLiteral("-1:a%3Ab") << true;
}

void TestDebugObjects::imageProvider()
{
    QFETCH(QString, id);
    QFETCH(bool, served);
    DebugObjects registry;
    const QImage image = pattern(5, 2);
    registry.setImage(-1, QString(), "img", image, 0, 0, 1);
    registry.setImage(0, QString(), "zero", image, 0, 0, 1);
    registry.setImage(-1, QString(), "%41", image, 0, 0, 1);
    registry.setImage(-1, QString(), "a:b", image, 0, 0, 1);
    registry.setLine(-1, QString(), "line", 0, 0, 1, 1, "red", 1);
    DebugObjectsImageProvider provider;
    QSize size(-7, -7);
    const QImage answer = provider.requestImage(id, &size, QSize(1, 1));
    QCOMPARE(answer, served ? image : QImage());
    QCOMPARE(size, QSize(-7, -7));
}

void TestDebugObjects::textAllowList()
{
    DebugObjects registry;
    QCOMPARE(registry.property("textKeys").toStringList(),
             QStringList({"text", "color", "font.pixelSize", "font.bold", "opacity", "rotation", "x", "y"}));
    registry.setText(1, {{"key", "t"},
                         {"text", "<b>bold</b>"},
                         {"color", 5},
                         {"font.pixelSize", 12.7},
                         {"font.bold", true},
                         {"rotation", 45},
                         {"x", "1"},
                         {"visible", false},
                         {"parent", "x"},
                         {"font.family", "Evil"}});
    auto *t = qobject_cast<TextDebugObject *>(objectOf(registry, 1, "t"));
    QVERIFY(t);
    QCOMPARE(t->data().size(), 10);
    QCOMPARE(t->textProperties(), QVariantMap({{"text", "<b>bold</b>"},
                                               {"color", ""},
                                               {"font.pixelSize", 12},
                                               {"font.bold", true},
                                               {"rotation", 45.0},
                                               {"x", 0.0}}));
    registry.setText(1, {{"key", "t"}, {"font.pixelSize", 0}});
    QVERIFY(!t->textProperties().contains("font.pixelSize"));
}

void TestDebugObjects::textBounded_data()
{
    QTest::addColumn<QJsonObject>("element");
    QTest::addColumn<QVariantMap>("shown");
    QTest::addColumn<QString>("warning");

    const QString huge(20 * 1024 * 1024, QLatin1Char('w'));
    const QString cut = QStringLiteral("^Debug drawing text cut to its first 1024 characters: key t \\(\\d+ characters\\)$");
    QTest::newRow("20 MB text") << QJsonObject{{"key", "t"}, {"text", huge}} << QVariantMap{{"text", huge.left(1024)}}
                                << cut;
    QTest::newRow("1024 characters whole") << QJsonObject{{"key", "t"}, {"text", huge.left(1024)}}
                                           << QVariantMap{{"text", huge.left(1024)}} << QString();
    QTest::newRow("long colour") << QJsonObject{{"key", "t"}, {"color", huge.left(5000)}}
                                 << QVariantMap{{"color", huge.left(1024)}} << cut;
    QTest::newRow("pixel size 10^9")
        << QJsonObject{{"key", "t"}, {"font.pixelSize", 1e9}} << QVariantMap{{"font.pixelSize", 256}}
        << QStringLiteral("^Debug drawing text pixel size cut: key t, 1e\\+09 taken as 256$");
    QTest::newRow("pixel size beyond an int")
        << QJsonObject{{"key", "t"}, {"font.pixelSize", 1e12}} << QVariantMap{{"font.pixelSize", 256}}
        << QStringLiteral("^Debug drawing text pixel size cut:");
    QTest::newRow("pixel size 256 kept") << QJsonObject{{"key", "t"}, {"font.pixelSize", 256}}
                                         << QVariantMap{{"font.pixelSize", 256}} << QString();
}

// What a peer's text drawing gives the scene is bounded, and each cut is logged.
void TestDebugObjects::textBounded()
{
    QFETCH(QJsonObject, element);
    QFETCH(QVariantMap, shown);
    QFETCH(QString, warning);

    DebugObjects registry;
    const QByteArray document = QJsonDocument(QJsonObject{{"texts", QJsonArray{element}}}).toJson(QJsonDocument::Compact);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    loadAll(registry, -1, {{document, QByteArray()}});
    auto *t = qobject_cast<TextDebugObject *>(objectOf(registry, -1, "t"));
    QVERIFY(t);
    QCOMPARE(t->textProperties(), shown);
    // Nor does the object keep more than it shows.
    for (const QVariant &value : t->data())
        QVERIFY(value.toString().size() <= 1024);
}

void TestDebugObjects::objectsSurviveTheCollector()
{
    DebugObjects registry;
    registry.setLine(1, QString(), "a", 0, 0, 1, 1, "red", 0.1);
    registry.setText(1, {{"key", "t"}});
    QPointer<DebugObject> line = objectOf(registry, 1, "a");
    QPointer<DebugObject> text = objectOf(registry, 1, "t");
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("debugObjects"), &registry);
        QQmlExpression expression(engine.rootContext(), nullptr,
                                  QStringLiteral("[debugObjects.getObject(1, 'a').key, debugObjects.getObject(1, 't').type]"));
        QCOMPARE(expression.evaluate().toStringList(), QStringList({"a", QString::number(DebugObject::TextType)}));
        QVERIFY(!expression.hasError());
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(line);
        QVERIFY(text);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(line);
    QCOMPARE(QQmlEngine::objectOwnership(line), QQmlEngine::CppOwnership);
}

void TestDebugObjects::destructionRemovesEverything()
{
    auto *registry = new DebugObjects;
    QCOMPARE(DebugObjects::instance(), registry);
    Recorder recorder(registry);
    registry->setLine(-1, QString(), "a", 0, 0, 1, 1, "red", 0.1);
    registry->setCircle(2, QString(), "c", 0, 0, 1, 0.1, "red", "blue");
    registry->loadData(3, imageDocument("i", 10, Png.size()), Prefix + Png);
    delete registry; // with a document on its way
    QCoreApplication::sendPostedEvents();
    QVERIFY(recorder.alive.isEmpty());
    QCOMPARE(events.filter(QStringLiteral("removed")).size(), 2);
    QCOMPARE(DebugObjects::instance(), nullptr);
}

QTEST_GUILESS_MAIN(TestDebugObjects)
#include "tst_debugobjects.moc"
