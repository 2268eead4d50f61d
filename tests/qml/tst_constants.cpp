// The scene's shared scripts: the robot colour rule and the metre/pixel conversions of the
// constants, and the map-object factory making one item per robot of the simulated fleet, however
// often it is called.

#include "tests/qml/mainwindowtesting.h"

#include "srcs/robots/robotcontainer.h"

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QtTest>

using namespace scenetesting;

class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void robotColour_data();
    void robotColour();
    void colourNames();
    void conversions_data();
    void conversions();
    void factory();

private:
    QVariant global(const QString &expression) const
    {
        // The main window imports the constants as Global.
        return evaluate(m_scene.window(), expression);
    }

    SceneFixture m_scene;
    std::unique_ptr<QQuickItem> m_host;
};

void TestConstants::initTestCase()
{
    QVERIFY(m_scene.start());
}

void TestConstants::cleanup()
{
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestConstants::robotColour_data()
{
    QTest::addColumn<int>("robotId");
    QTest::addColumn<QString>("colour");
    QTest::newRow("0") << 0 << "lightgrey";
    QTest::newRow("1") << 1 << "lightgrey";
    QTest::newRow("2") << 2 << "lightblue";
    QTest::newRow("7") << 7 << "red";
    QTest::newRow("12") << 12 << "darksalmon";
    QTest::newRow("13") << 13 << "lightgrey";
    QTest::newRow("200") << 200 << "lightgrey";
    QTest::newRow("no robot") << -1 << "lightgrey";
}

void TestConstants::robotColour()
{
    QFETCH(int, robotId);
    QFETCH(QString, colour);
    QCOMPARE(global(QStringLiteral("Global.robotColorOf(%1)").arg(robotId)).toString(), colour);
}

void TestConstants::colourNames()
{
    const QStringList colours = global(QStringLiteral("Global.robotColor")).toStringList();
    QCOMPARE(colours.size(), 13);
    for (const QString &colour : colours) {
        QVERIFY2(QColor::isValidColor(colour), qPrintable(colour));
        // The robot item draws its disc from the picture of its colour.
        const QImage disc(QStringLiteral(":/robotdisc_") + colour);
        QVERIFY2(!disc.isNull(), qPrintable(colour));
        QCOMPARE(disc.pixelColor(disc.width() / 2, disc.height() / 2), QColor(colour));
    }
}

void TestConstants::conversions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("value");
    QTest::newRow("m2px") << "Global.m2px(1.5)" << 150.0;
    QTest::newRow("m2py of a positive y is negative") << "Global.m2py(1.5)" << -150.0;
    QTest::newRow("p2mx") << "Global.p2mx(-250)" << -2.5;
    QTest::newRow("p2my") << "Global.p2my(-150)" << 1.5;
    QTest::newRow("rot2scene") << "Global.rot2scene(30)" << -30.0;
    QTest::newRow("scene2rot") << "Global.scene2rot(-30)" << 30.0;
    for (const double y : {0.37, -2.5, 1234.56, 0.0})
        QTest::addRow("p2my(m2py(%g))", y) << QStringLiteral("Global.p2my(Global.m2py(%1))").arg(y, 0, 'g', 17) << y;
    QTest::newRow("p2mx(m2px)") << "Global.p2mx(Global.m2px(-7.25))" << -7.25;
}

void TestConstants::conversions()
{
    QFETCH(QString, expression);
    QFETCH(double, value);
    QCOMPARE(global(expression).toDouble(), value);
}

// The factory runs in the scope of a stand-in for the map view, inside the main window. It
// counts the robots and those already marked as having an item, and makes items in a layer of
// its own, once per call. The goal poses and stations are drawn by one item each, which no
// factory makes.
void TestConstants::factory()
{
    if (!m_host) {
        QString error;
        QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(RobotContainer::instance()->count(), m_scene.fleet()->robotCount(), Wait);

        QQmlComponent component(m_scene.console()->engine());
        component.setData(R"(
            import QtQuick 2.15
            import ambrix.robotcontainer 1.0
            import "CreateMapObjects.js" as CreateMapObjects
            Item {
                id: map
                visible: false
                Item { id: content }
                function marked() {
                    var robots = RobotContainer.robots()
                    var count = 0
                    for (var i = 0; i < robots.length; ++i) {
                        if (robots[i].hasUIElement === true)
                            ++count
                    }
                    return count
                }
                function total() { return RobotContainer.robots().length }
                function make() { CreateMapObjects.createRobots(content, 200) }
            })",
                          QUrl(QStringLiteral("qrc:/qml/FactoryHost.qml")));
        m_host.reset(qobject_cast<QQuickItem *>(component.create(qmlContext(m_scene.window()))));
        QVERIFY2(m_host, qPrintable(component.errorString()));
        m_host->setParentItem(m_scene.window()->contentItem());
    }
    const auto call = [this](const char *function) {
        QVariant result;
        QMetaObject::invokeMethod(m_host.get(), function, Q_RETURN_ARG(QVariant, result));
        return result.toInt();
    };
    QQuickItem *layer = m_host->childItems().value(0);
    const int total = call("total");
    QVERIFY(total > 0);
    // The map view makes its robot items a slice per frame; the count starts once it is done: a
    // robot item puts parts of its own in the layer beside it, which the count of the layer's
    // new children would take for items.
    QTRY_COMPARE_WITH_TIMEOUT(call("marked"), total, Wait);
    // Robots whose items the map view made already get none here.
    const int before = layer->childItems().size();
    const int unmarked = total - call("marked");
    call("make");
    call("make");
    QCOMPARE(call("marked"), total);
    const QList<QQuickItem *> made = layer->childItems().mid(before);
    QCOMPARE(made.size(), unmarked);
    QSet<QObject *> objects;
    for (const QQuickItem *item : made) {
        objects << item->property("robotData").value<QObject *>();
        QCOMPARE(item->z(), 200.0);
    }
    objects.remove(nullptr);
    QCOMPARE(objects.size(), unmarked);
}

SCENE_TEST_MAIN(TestConstants)
#include "tst_constants.moc"
