// The pictures and fonts embedded in the console: every picture the scene names exists and
// decodes with the size the scene lays it out by, sprite strips hold a distinct drawing in
// every frame, every station type of the demo fleet has its icon, and both fonts load.

#include "qml/sceneresources.h"
#include "simfleet/scenario.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures_data();
    void pictures();
    void plainImageButtonsShowOnWhite_data();
    void plainImageButtonsShowOnWhite();
    void spriteStrips_data();
    void spriteStrips();
    void stationTypeIcons();
    void fonts_data();
    void fonts();
};

namespace {

// Tool icons are 150 pixels square unless the scene lays a picture out by another size.
const QSize ToolIcon(150, 150);

QImage load(const QString &path)
{
    QImageReader reader(path);
    return reader.read();
}

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

void TestResources::initTestCase()
{
    initSceneResources();
}

void TestResources::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size"); // invalid: any size

    const QMap<QString, QSize> sizes = {
        {QStringLiteral("defaultmap"), {1000, 1000}},   {QStringLiteral("noCameraImageAvailabe"), {320, 240}},
        {QStringLiteral("connecting"), {900, 150}},     {QStringLiteral("explosion"), {310, 72}},
        {QStringLiteral("oneway"), {20, 200}},          {QStringLiteral("onewayexpress"), {20, 200}},
        {QStringLiteral("twoway"), {20, 198}},          {QStringLiteral("goalpose"), {600, 201}},
        {QStringLiteral("charging"), {576, 160}},       {QStringLiteral("parking"), {96, 160}},
        {QStringLiteral("poseselector"), {441, 441}},   {QStringLiteral("poserot"), {641, 641}},
        {QStringLiteral("posetrans"), {171, 171}},      {QStringLiteral("veldotop"), {460, 460}},
        {QStringLiteral("acceptbutton"), {400, 400}},   {QStringLiteral("cancelbutton"), {400, 400}},
        // The wide buttons at the top of the item toolbars, 150 by 49.5 pixels.
        {QStringLiteral("closeverticaltoolbar"), {300, 100}}, {QStringLiteral("findrobotfromtoolbar"), {300, 100}},
        // A robot's shadow and glow: its 45-pixel disc and the blur's reach on every side.
        {QStringLiteral("robotshadow"), {61, 61}},      {QStringLiteral("robotglow"), {69, 69}},
        {QStringLiteral("robotidbacking"), {12, 12}},
        // The splash picture's size is its own; the scene only centres it.
        {QStringLiteral("splash"), QSize()},
    };
    const char *const aliases[] = {
        "acceptbutton", "addgoalpose", "addpath", "addstation", "adjustwidth", "cancelbutton",
        "centerviewonrobot", "charging", "closeverticaltoolbar", "connected", "connecting", "copywalls",
        "createnavarea", "defaultmap", "dockingPoseSelectionButton", "driverobot", "editnavmap",
        "editpathandpose", "explosion", "find", "findrobotfromtoolbar", "followperson", "goalpose",
        "gotopose", "help", "insertpathnode", "job_minus", "job_plus", "joblistbutton", "joinpathnodes",
        "mapmanagement", "movegoalpose", "navmapfilter", "noCameraImageAvailabe", "oneway",
        "onewayexpress", "parking", "pencil", "pointer", "poserot", "poseselector", "posetrans", "poweroff",
        "reject", "removefrompathnetwork", "removeitem", "removepath", "removepathnode", "reversepath",
        "rubber", "setinitialpose", "settingsbutton", "showcamera", "showcostmap", "showlamp",
        "showlaserscan", "shownavigationplan", "splitpath", "twoway", "veldo_minus", "veldo_plus",
        "veldolistbutton", "veldotop", "warning", "watch_delayed", "watch_intime", "watch_neutral",
        "accept", "savebutton", "splash", "robotshadow", "robotglow", "robotidbacking",
    };
    for (const char *alias : aliases) {
        const QString name = QLatin1String(alias);
        QTest::newRow(alias) << QStringLiteral(":/") + name << sizes.value(name, ToolIcon);
    }
    QTest::newRow("icons/download.png") << QStringLiteral(":/icons/download.png") << ToolIcon;
    for (const char *station : {"unknown", "1belt", "2belt", "3belt", "4belt", "5belt"}) {
        const QString path = QStringLiteral(":/icons/stations/%1.png").arg(QLatin1String(station));
        QTest::newRow(qPrintable(path)) << path << QSize();
    }
}

void TestResources::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QImage image = load(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    if (size.isValid())
        QCOMPARE(image.size(), size);
    QVERIFY(hasInk(image));
}

// Two buttons of the navigation-map editor's toolbar are plain pictures over the map, which is
// white where it is free. Laid on white, such a picture keeps a dark edge all round (the button
// stands out from the map) and light ink inside (the glyph stands out from its ground).
void TestResources::plainImageButtonsShowOnWhite_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("reset") << QStringLiteral(":/copywalls");
    QTest::newRow("filter") << QStringLiteral(":/navmapfilter");
}

void TestResources::plainImageButtonsShowOnWhite()
{
    QFETCH(QString, path);
    const QImage picture = load(path);
    QCOMPARE(picture.size(), ToolIcon);
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, picture);
    int ink = 0;
    for (int y = 0; y < onWhite.height(); ++y) {
        for (int x = 0; x < onWhite.width(); ++x) {
            const int lightness = onWhite.pixelColor(x, y).lightness();
            const bool edge = x == 0 || y == 0 || x == onWhite.width() - 1 || y == onWhite.height() - 1;
            QVERIFY2(!edge || lightness < 64, qPrintable(QStringLiteral("light edge at %1,%2").arg(x).arg(y)));
            ink += lightness > 192 ? 1 : 0;
        }
    }
    QVERIFY2(ink >= onWhite.width() * onWhite.height() / 50, qPrintable(QStringLiteral("%1 light pixels").arg(ink)));
}

// A sprite strip is cut into frames of equal width from the left (the toolkit takes the strip's
// width divided by the frame count); every frame holds a drawing, and no two frames are the same.
void TestResources::spriteStrips_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("frameWidth");
    QTest::newRow("connecting") << QStringLiteral(":/connecting") << 6 << 150;
    QTest::newRow("explosion") << QStringLiteral(":/explosion") << 4 << 310 / 4;
    QTest::newRow("goalpose") << QStringLiteral(":/goalpose") << 3 << 600 / 3;
    QTest::newRow("charging") << QStringLiteral(":/charging") << 6 << 576 / 6;
}

void TestResources::spriteStrips()
{
    QFETCH(QString, path);
    QFETCH(int, frames);
    QFETCH(int, frameWidth);
    const QImage strip = load(path);
    QVERIFY(strip.width() >= frames * frameWidth);
    QList<QImage> cut;
    for (int i = 0; i < frames; ++i) {
        const QImage frame = strip.copy(i * frameWidth, 0, frameWidth, strip.height());
        QVERIFY2(hasInk(frame), qPrintable(QStringLiteral("frame %1 is empty").arg(i)));
        QVERIFY2(!cut.contains(frame), qPrintable(QStringLiteral("frame %1 repeats an earlier one").arg(i)));
        cut << frame;
    }
}

void TestResources::stationTypeIcons()
{
    const zel::simfleet::Scenario demo = zel::simfleet::Scenario::builtIn();
    QVERIFY(!demo.stationTypes.isEmpty());
    for (const QJsonValue &type : demo.stationTypes) {
        const QString path = QStringLiteral(":/icons/stations/%1.png").arg(type[QLatin1String("type-name")].toString());
        QVERIFY2(!load(path).isNull(), qPrintable(path));
    }
}

void TestResources::fonts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");
    QTest::newRow("sans") << QStringLiteral(":/fonts/DejaVuSans.ttf") << QStringLiteral("DejaVu Sans");
    QTest::newRow("mono") << QStringLiteral(":/fonts/DejaVuSansMono.ttf") << QStringLiteral("DejaVu Sans Mono");
}

void TestResources::fonts()
{
    QFETCH(QString, path);
    QFETCH(QString, family);
    const int id = QFontDatabase::addApplicationFont(path);
    QVERIFY2(id >= 0, qPrintable(path));
    QCOMPARE(QFontDatabase::applicationFontFamilies(id).value(0), family);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
