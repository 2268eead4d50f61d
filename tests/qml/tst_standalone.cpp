// The documents nothing in the main window loads, each shown in the context of the running
// main window with the objects they expect there; and a smoke test that walks the main window
// through its modes, popovers, lists and views without a single QML warning.

#include "tests/qml/dialogtesting.h"

#include "srcs/app/appsettings.h"

#include <QPointer>
#include <QQmlContext>
#include <QSignalSpy>
#include <QtTest>

using namespace scenetesting;

// The connection object the address input edits.
class ClientAddress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString clientAddress MEMBER clientAddress NOTIFY clientAddressChanged)

public:
    QString clientAddress = QStringLiteral("127.0.0.5");

signals:
    void clientAddressChanged();
};

// The tooltip object a widget shows its tooltip through.
class ToolTipRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text NOTIFY textChanged)

public:
    QString text;
    QList<QObject *> shown;
    int closed = 0;

    Q_INVOKABLE void show(QObject *item) { shown << item; }
    Q_INVOKABLE void close() { ++closed; }

signals:
    void textChanged();
};

class TestStandalone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void acceptButton();
    void addressInput();
    void helpView_data();
    void helpView();
    void logWindow();
    void popoverWindow();
    void robotDialog();
    void splashScreen();
    void widget();
    void smoke();

private:
    // Shows a document in the main window, with the context objects these documents name.
    QQuickItem *show(const QString &document, const QVariantMap &properties = {});

    SceneFixture m_scene;
    ClientAddress m_myCom;
    ToolTipRecorder m_toolTip;
    QQmlContext *m_context = nullptr;
    QList<QPointer<QQuickItem>> m_shown;
};

void TestStandalone::initTestCase()
{
    QString error;
    QVERIFY2(startWithFleet(m_scene, &error), qPrintable(error));
    QQmlEngine *engine = m_scene.console()->engine();
    m_context = new QQmlContext(engine->contextForObject(m_scene.window()), this);
    m_context->setContextProperty(QStringLiteral("myCom"), &m_myCom);
    m_context->setContextProperty(QStringLiteral("appToolTip"), &m_toolTip);
    m_context->setContextProperty(QStringLiteral("helpFilesBaseUrl"), QStringLiteral("file:///opt/ambrix/help"));
}

void TestStandalone::cleanup()
{
    for (const QPointer<QQuickItem> &item : qAsConst(m_shown))
        delete item.data();
    m_shown.clear();
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestStandalone::cleanupTestCase()
{
    // The program's root context keeps only its own two properties.
    QQmlContext *root = m_scene.console()->engine()->rootContext();
    QVERIFY(!root->contextProperty(QStringLiteral("myCom")).isValid());
    QVERIFY(!root->contextProperty(QStringLiteral("appToolTip")).isValid());
    QVERIFY(!root->contextProperty(QStringLiteral("helpFilesBaseUrl")).isValid());
    QCOMPARE(root->contextProperty(QStringLiteral("AmbrixVersion")).toString(), QStringLiteral("2.4.2"));
}

QQuickItem *TestStandalone::show(const QString &document, const QVariantMap &properties)
{
    QQmlComponent component(m_scene.console()->engine(), QUrl(QStringLiteral("qrc:/qml/") + document));
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(m_context));
    if (!item) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // In the window before it completes, as a document made at run time is.
    component.setInitialProperties(item, properties);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(m_scene.window()->contentItem());
    item->setZ(500);
    component.completeCreate();
    m_shown << item;
    return item;
}

void TestStandalone::acceptButton()
{
    QQuickItem *button = show(QStringLiteral("AcceptButton.qml"));
    QVERIFY(button);
    QCOMPARE(button->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(button->size(), QSizeF(20, 20));
    click(m_scene, button);
    QVERIFY(button->property("clicked").toBool());
    click(m_scene, button);
    QVERIFY(!button->property("clicked").toBool());
}

void TestStandalone::addressInput()
{
    QQuickItem *dialog = show(QStringLiteral("AddressInput.qml"));
    QVERIFY(dialog);
    QQuickItem *field = child(dialog, "clientAddressField");
    QCOMPARE(field->property("text").toString(), QStringLiteral("127.0.0.5"));
    QVERIFY(field->y() >= dialog->property("titleBarBottom").toReal());
    QCOMPARE(child(dialog, "popupDialogTitle")->property("text").toString(), QStringLiteral("Address input"));
    field->setProperty("text", QStringLiteral("127.0.0.9"));
    QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));
    QCOMPARE(m_myCom.clientAddress, QStringLiteral("127.0.0.9"));
}

void TestStandalone::helpView_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("page");
    QTest::newRow("de") << "de" << "de";
    QTest::newRow("unknown language") << "fr" << "en";
    QTest::newRow("path outside") << "../../etc" << "en";
}

void TestStandalone::helpView()
{
    QFETCH(QString, language);
    QFETCH(QString, page);
    AppSettings().setLanguage(language);
    QQuickItem *view = show(QStringLiteral("HelpView.qml"));
    QVERIFY(view);
    view->setSize(QSizeF(400, 500));
    QQuickItem *web = child(view, "helpViewItem");
    const QString url = "file:///opt/ambrix/help/output/" + page + "/index.html";
    QCOMPARE(web->property("url").toUrl(), QUrl(url));
    QCOMPARE(child(web, "webViewAddress")->property("text").toString(), url);
    QCOMPARE(child(view, "versionText")->property("text").toString(), QStringLiteral("Version\n2.4.2"));

    // The button of the stand-in opens the help pages through the help object.
    RecordingPlatform &platform = m_scene.environment().platform();
    platform.opened.clear();
    click(m_scene, child(web, "openHelpButton"));
    QCOMPARE(platform.opened.size(), 1);
    QVERIFY(platform.opened.first().toLocalFile().endsWith("/help/" + page + "/index.html"));

    QQuickItem *help = child(view, "helpButton");
    const bool overlay = windowProperty(m_scene, "helpOverlayVisible").toBool();
    click(m_scene, help);
    QCOMPARE(windowProperty(m_scene, "helpOverlayVisible").toBool(), !overlay);
    QCOMPARE(help->property("selected").toBool(), !overlay);
    setWindowProperty(m_scene, "helpOverlayVisible", overlay);
    AppSettings().setLanguage(QStringLiteral("en"));
}

void TestStandalone::logWindow()
{
    QQuickItem *log = show(QStringLiteral("LogWindow.qml"));
    QVERIFY(log);
    log->setSize(QSizeF(400, 300));
    QQuickItem *save = child(log, "saveButton");
    QVERIFY(save->isVisible());
    QCOMPARE(save->property("status").toInt(), 1);
    QCOMPARE(log->property("count").toInt(), 0);
}

void TestStandalone::popoverWindow()
{
    QQuickItem *map = sceneItem(m_scene, "rootItem");
    QQuickItem *caller = show(QStringLiteral("AcceptButton.qml"));
    QVERIFY(caller);
    caller->setParentItem(map);
    caller->setPosition(QPointF(100, 600));
    QQuickItem *popover = show(QStringLiteral("PopoverWindow.qml"),
                               {{"caller", QVariant::fromValue<QObject *>(caller)},
                                {"dialogComponent", "AcceptButton.qml"},
                                {"title", "Pick"}});
    QVERIFY(popover);
    QQuickItem *content = popover->property("dialogComponentItem").value<QQuickItem *>();
    QVERIFY(content);
    QCOMPARE(content->position(), QPointF(5, 30));
    QCOMPARE(popover->size(), QSizeF(30, 50));
    // Above the caller, left-aligned with it in the map's left half.
    const QPointF callerInWindow = caller->mapToScene(QPointF(0, 0));
    const QPointF popoverInWindow = popover->mapToScene(QPointF(0, 0));
    QCOMPARE(popoverInWindow.y(), callerInWindow.y() - 10 - popover->height());
    QCOMPARE(popoverInWindow.x(), callerInWindow.x() + 3);
    QCOMPARE(child(popover, "title")->property("text").toString(), QStringLiteral("Pick"));
}

void TestStandalone::robotDialog()
{
    const int robotId = m_scene.fleet()->robotId(0);
    QQuickItem *robotItem = robotItemOf(m_scene, robotId);
    QVERIFY(robotItem);
    Robot *robot = RobotContainer::instance()->findRobot(robotId);
    robot->setScanEnabled(true);
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(robotItem));
    QQuickItem *dialog = show(QStringLiteral("RobotDialog.qml"));
    QVERIFY(dialog);
    dialog->setVisible(false);
    dialog->setVisible(true);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Robot"));
    QVERIFY(child(dialog, "laserScanBox")->property("checked").toBool());
    QVERIFY(!child(dialog, "lampBox")->property("checked").toBool());
    click(m_scene, child(dialog, "lampBox"));
    QVERIFY(robotItem->property("showLamp").toBool());
    click(m_scene, child(dialog, "laserScanBox"));
    QVERIFY(!robot->scanEnabled());
    // Held: the release acts as a click's does.
    longPress(m_scene, child(dialog, "lampBox"));
    QTRY_VERIFY_WITH_TIMEOUT(!robotItem->property("showLamp").toBool(), Wait);
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
}

void TestStandalone::splashScreen()
{
    QQuickItem *splash = show(QStringLiteral("SplashScreen.qml"), {{"timeoutInterval", 600000}});
    QVERIFY(splash);
    QSignalSpy timeout(splash, SIGNAL(timeout()));
    QCOMPARE(child(splash, "versionText")->property("text").toString(), QStringLiteral("Version: 2.4.2"));
    QVERIFY(splash->isVisible());
    click(m_scene, child(splash, "splashImage"));
    QCOMPARE(timeout.count(), 1);
    QVERIFY(!splash->isVisible());

    // Unclicked, it goes by itself.
    QQuickItem *quick = show(QStringLiteral("SplashScreen.qml"), {{"timeoutInterval", 10}});
    QSignalSpy quickTimeout(quick, SIGNAL(timeout()));
    QVERIFY(quickTimeout.wait(Wait));
    QVERIFY(!quick->isVisible());
}

void TestStandalone::widget()
{
    QQuickItem *widget = show(QStringLiteral("Widget.qml"), {{"toolTip", "Tip"}, {"instantToolTip", true}});
    QVERIFY(widget);
    widget->setPosition(QPointF(200, 200));
    QSignalSpy clicked(widget, SIGNAL(clicked(QVariant)));
    QSignalSpy rightClicked(widget, SIGNAL(rightClicked(QVariant)));
    m_toolTip.shown.clear();
    QTest::mouseMove(m_scene.window(), centreOf(widget));
    QTRY_COMPARE(m_toolTip.shown.size(), 1);
    QCOMPARE(m_toolTip.shown.first(), widget);
    QCOMPARE(m_toolTip.text, QStringLiteral("Tip"));
    click(m_scene, widget);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<QObject *>(), widget);
    QTest::mouseClick(m_scene.window(), Qt::RightButton, Qt::NoModifier, centreOf(widget));
    QCOMPARE(rightClicked.count(), 1);
    const int closed = m_toolTip.closed;
    QTest::mouseMove(m_scene.window(), QPoint(5, 5));
    QTRY_COMPARE(m_toolTip.closed, closed + 1);

    // Disabled, it fades to half.
    widget->setEnabled(false);
    QTRY_COMPARE(widget->opacity(), 0.5);
}

void TestStandalone::smoke()
{
    QQuickWindow *window = m_scene.window();
    const int robotId = m_scene.fleet()->robotId(0);
    QQuickItem *robotItem = robotItemOf(m_scene, robotId);
    QVERIFY(robotItem);
    const auto settle = [] { QTest::qWait(50); };

    // Every list, expanded.
    for (int list : {1, 2, 0}) {
        setWindowProperty(m_scene, "visibleListView", list);
        settle();
    }
    setWindowProperty(m_scene, "visibleListView", 1);
    for (QQuickItem *item : scenetesting::children(window->contentItem(), "robotnoImageItem"))
        click(m_scene, item);
    setWindowProperty(m_scene, "visibleListView", 2);
    for (QQuickItem *item : scenetesting::children(window->contentItem(), "jobImageItem"))
        click(m_scene, item);
    setWindowProperty(m_scene, "visibleListView", 0);

    // Every popover, with and without a selected robot.
    for (QObject *selected : {static_cast<QObject *>(nullptr), static_cast<QObject *>(robotItem)}) {
        setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue(selected));
        for (int popover : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
            setWindowProperty(m_scene, "popoverMode", popover);
            settle();
        }
    }

    // Every mode with the robot toolbar up.
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(robotItem));
    setWindowProperty(m_scene, "robotToolbarVisible", true);
    for (int mode : {1, 3, 8, 9, 10, 7, 0}) {
        setWindowProperty(m_scene, "userInteractionMode", mode);
        settle();
    }
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
    settle();
    setWindowProperty(m_scene, "robotToolbarVisible", false);

    // The log manager of a robot.
    setWindowProperty(m_scene, "visibleListView", 1);
    click(m_scene, child(sceneItem(m_scene, "robotList"), "lampMouse"));
    QPointer<QQuickItem> page = sceneItem(m_scene, "page");
    QVERIFY(page);
    click(m_scene, child(page, "doneButton"));
    QTRY_VERIFY(page.isNull());
    setWindowProperty(m_scene, "visibleListView", 0);

    // The stand-alone documents.
    for (const char *document : {"AcceptButton.qml", "AddressInput.qml", "HelpView.qml", "LogWindow.qml",
                                    "PopoverWindow.qml", "RobotDialog.qml", "SplashScreen.qml", "Widget.qml"})
        QVERIFY2(show(QString::fromLatin1(document)), document);
    settle();
}

SCENE_TEST_MAIN(TestStandalone)
#include "tst_standalone.moc"
