// The camera component on a connection to the project's bus server: decoded and raw images,
// formats it does not keep, oversized and broken images, capabilities, settings and
// calibration, and a second camera that joins later.

#include "api2/camera.h"
#include "api2/com.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/record.h"
#include "veldo_rpc/records.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
using zel::veldo::api2::test::connectTo;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(10000);

struct Image
{
    QByteArray data;
    unsigned int width, height, step;
};

class RecordingCamera : public Camera
{
public:
    using Camera::Camera;
    QList<Image> images;
    QStringList calls;
    CameraCapabilities capabilities;
    QString settings;
    QVector<double> calibration;

    void imageReceivedEvent(const unsigned char *data, unsigned int size, unsigned int width, unsigned int height,
                            unsigned int step) override
    {
        images << Image{QByteArray(reinterpret_cast<const char *>(data), int(size)), width, height, step};
        calls << QStringLiteral("image");
    }
    void capabilitiesChangedEvent(const CameraCapabilities &c) override
    {
        capabilities = c;
        calls << QStringLiteral("capabilities");
    }
    void settingsChangedEvent(unsigned int width, unsigned int height, const char *format) override
    {
        settings = QStringLiteral("%1x%2 %3").arg(width).arg(height).arg(QLatin1String(format));
        calls << QStringLiteral("settings");
    }
    void calibrationChangedEvent(const double *data, unsigned int size) override
    {
        calibration = QVector<double>(data, data + size);
        calls << QStringLiteral("calibration");
    }
};

QByteArray jpeg(QImage::Format format, int width, int height)
{
    QImage picture(width, height, format);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(200, 30, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

// The same JPEG with the frame header claiming another size.
QByteArray withClaimedSize(QByteArray bytes, quint16 width, quint16 height)
{
    for (int i = 2; i + 8 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xff && (uchar(bytes[i + 1]) == 0xc0 || uchar(bytes[i + 1]) == 0xc2)) {
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height & 0xff);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width & 0xff);
            return bytes;
        }
    }
    return QByteArray();
}

QSharedPointer<zel_veldo_rpc_image_t> imageRecord(const QByteArray &data, const QString &format)
{
    using I = zel_veldo_rpc_image_t;
    // Width, height and step as a peer might claim them; the component does not use them.
    return gen::record<I>(&I::data, data, &I::width, 7u, &I::height, 5u, &I::step, 3u, &I::format, format);
}

} // namespace

class TestCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void decodedImage_data();
    void decodedImage();
    void keptOrRefused_data();
    void keptOrRefused();
    void capabilitiesSettingsCalibration();
    void largeCapabilities();
    void laterCameraGetsStoredState();
    void valueCopies();

private:
    // Publishes on the camera's image topic and polls until the camera has been called.
    void publishImage(RecordingCamera &camera, const QByteArray &data, const QString &format);

    BusServer *server = nullptr;
    Com *com = nullptr;
};

void TestCamera::initTestCase()
{
    server = new BusServer;
    QVERIFY(server->listen(true));
    com = new Com("camera", true, false);
    connectTo(*com, *server);
}

void TestCamera::cleanupTestCase()
{
    delete com;
    delete server;
}

// A test's cameras are gone when it ends; wait until the server has seen them go, so that the
// next test's wait for a listener does not see a stale one.
void TestCamera::cleanup()
{
    for (const char *topic : {"image0", "camera0_settings", "camera0_capabilities", "camera0_calibration"})
        QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(QLatin1String(topic)), kWait);
}

void TestCamera::publishImage(RecordingCamera &camera, const QByteArray &data, const QString &format)
{
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("image0")), kWait);
    const int before = camera.images.size();
    server->publish(QStringLiteral("image0"), imageRecord(data, format));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), camera.images.size() > before), kWait);
}

void TestCamera::decodedImage_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("colour") << jpeg(QImage::Format_RGB32, 40, 30) << 40 << 30;
    // An odd width: rows are padded, so the step is not the width.
    QTest::newRow("grey") << jpeg(QImage::Format_Grayscale8, 37, 21) << 37 << 21;
}

void TestCamera::decodedImage()
{
    QFETCH(QByteArray, data);
    QFETCH(int, width);
    QFETCH(int, height);
    RecordingCamera camera(com->id());
    publishImage(camera, data, QStringLiteral("jpg"));
    if (QTest::currentTestFailed())
        return;
    const QImage expected = QImage::fromData(data, "JPG");
    const Image &got = camera.images.last();
    QCOMPARE(int(got.width), width);
    QCOMPARE(int(got.height), height);
    QCOMPARE(int(got.step), expected.bytesPerLine());
    QCOMPARE(got.data.size(), expected.bytesPerLine() * height);
    // Row by row: the pixels as decoded, then the row's padding, which is zeros (the decoder
    // never writes it, so comparing it with another decode would compare garbage).
    const int rowBytes = (width * expected.depth() + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const QByteArray row = got.data.mid(y * int(got.step), int(got.step));
        QCOMPARE(row.left(rowBytes), QByteArray(reinterpret_cast<const char *>(expected.constScanLine(y)), rowBytes));
        QCOMPARE(row.mid(rowBytes), QByteArray(int(got.step) - rowBytes, '\0'));
    }
}

void TestCamera::keptOrRefused_data()
{
    QTest::addColumn<bool>("decoding");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("warning");
    const QByteArray small = jpeg(QImage::Format_RGB32, 16, 8);
    QTest::newRow("raw bytes when not decoding") << false << "jpg" << small << true << QString();
    QTest::newRow("mime name") << true << "image/jpeg" << small << true << QString();
    QTest::newRow("capitals") << true << "JPEG" << small << false << QString();
    QTest::newRow("raw format") << true << "rgb24" << QByteArray(16 * 8 * 3, 'x') << false << QString();
    QTest::newRow("not a JPEG") << true << "jpg" << QByteArray("not an image at all") << false
                                << "camera 0: image dropped";
    QTest::newRow("header only") << true << "jpg" << small.left(20) << false << "camera 0: image dropped";
    QTest::newRow("header claims too much") << true << "jpg" << withClaimedSize(small, 65000, 65000) << false
                                            << "camera 0: image of 65000 x 65000 pixels refused";
}

// A first image is always stored; the second one replaces it or leaves it in place.
void TestCamera::keptOrRefused()
{
    QFETCH(bool, decoding);
    QFETCH(QString, format);
    QFETCH(QByteArray, second);
    QFETCH(bool, replaced);
    QFETCH(QString, warning);
    QVERIFY(!second.isEmpty());
    RecordingCamera camera(com->id());
    const QByteArray first = jpeg(QImage::Format_RGB32, 24, 12);
    publishImage(camera, first, QStringLiteral("jpg"));
    if (QTest::currentTestFailed())
        return;
    const Image before = camera.images.last();
    QCOMPARE(int(before.width), 24);

    camera.setJPGDecodingEnabled(decoding);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    publishImage(camera, second, format);
    if (QTest::currentTestFailed())
        return;
    const Image &after = camera.images.last();
    if (!replaced) {
        // The change still counts: the previous image is handed again.
        QCOMPARE(after.data, before.data);
        QCOMPARE(after.width, before.width);
        QCOMPARE(after.step, before.step);
    } else if (!decoding) {
        QCOMPARE(after.data, second);
        QCOMPARE(after.width, 0u);
        QCOMPARE(after.height, 0u);
        QCOMPARE(after.step, unsigned(second.size()));
    } else {
        QCOMPARE(after.width, 16u);
        QCOMPARE(after.height, 8u);
    }
}

void TestCamera::capabilitiesSettingsCalibration()
{
    RecordingCamera camera(com->id());
    for (const char *topic : {"camera0_capabilities", "camera0_settings", "camera0_calibration"})
        QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QLatin1String(topic)), kWait);

    QMap<QString, QVector<QSize>> offered;
    for (int i = 0; i < 16; ++i)
        offered[QStringLiteral("YUYV")] << QSize(160 + i, 120);
    offered[QStringLiteral("MJPG")] = {QSize(640, 480), QSize(320, 240)};
    using C = zel_veldo_rpc_camera_capabilities_t;
    server->publish(QStringLiteral("camera0_capabilities"),
                    gen::record<C>(&C::cameraName, QStringLiteral("front \u00e9"), &C::capabilities, offered,
                                   &C::controls,
                                   QList<QString>{QStringLiteral("brightness"), QStringLiteral("Contrast"),
                                                  QStringLiteral("zoom"), QStringLiteral("autoFocus")}));
    using S = zel_veldo_rpc_camera_settings_t;
    server->publish(QStringLiteral("camera0_settings"),
                    gen::record<S>(&S::width, 640u, &S::height, 480u, &S::format, QStringLiteral("MJPG")));
    server->publish(QStringLiteral("camera0_calibration"),
                    zel::rpc::serialization::createPrimitive(QVector<double>{1.5, -2.25, 1e-3}));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), camera.calls.contains(QStringLiteral("capabilities"))
                                                        && camera.calls.contains(QStringLiteral("settings"))
                                                        && camera.calls.contains(QStringLiteral("calibration"))),
                             kWait);

    const CameraCapabilities &c = camera.capabilities;
    QCOMPARE(QByteArray(c.name), QByteArray("front \xe9"));
    // Keys in ascending order, each key's sizes in their order: 2 + 16 formats.
    QCOMPARE(c.numFormats, 18u);
    QCOMPARE(QByteArray(c.formats[0].name), QByteArray("MJPG"));
    QCOMPARE(QSize(c.formats[1].width, c.formats[1].height), QSize(320, 240));
    QCOMPARE(QByteArray(c.formats[2].name), QByteArray("YUYV"));
    QCOMPARE(c.formats[17].width, 175);
    QVERIFY(c.brightness);
    QVERIFY(c.autoFocus);
    QVERIFY(!c.contrast); // control names are matched exactly
    QVERIFY(!c.focus);
    QCOMPARE(camera.settings, QStringLiteral("640x480 MJPG"));
    QCOMPARE(camera.calibration, (QVector<double>{1.5, -2.25, 1e-3}));
}

// A camera offering a hundred thousand sizes (a message of some 800 KB) is stored whole; the
// time this takes is measured in bench_api2_camera.
void TestCamera::largeCapabilities()
{
    RecordingCamera camera(com->id());
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("camera0_capabilities")), kWait);
    QMap<QString, QVector<QSize>> offered;
    const int count = 100000;
    for (int i = 0; i < count; ++i)
        offered[i % 2 ? QStringLiteral("YUYV") : QStringLiteral("MJPG")] << QSize(i, i % 480);
    using C = zel_veldo_rpc_camera_capabilities_t;
    server->publish(QStringLiteral("camera0_capabilities"),
                    gen::record<C>(&C::cameraName, QStringLiteral("wide"), &C::capabilities, offered));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), camera.capabilities.numFormats == unsigned(count)), kWait);
    const CameraCapabilities &c = camera.capabilities;
    QCOMPARE(QByteArray(c.formats[0].name), QByteArray("MJPG"));
    QCOMPARE(c.formats[count / 2 - 1].width, count - 2);
    QCOMPARE(QByteArray(c.formats[count / 2].name), QByteArray("YUYV"));
    QCOMPARE(QSize(c.formats[count - 1].width, c.formats[count - 1].height), QSize(count - 1, (count - 1) % 480));
}

void TestCamera::laterCameraGetsStoredState()
{
    RecordingCamera first(com->id());
    first.setJPGDecodingEnabled(false);
    publishImage(first, jpeg(QImage::Format_RGB32, 8, 8), QStringLiteral("jpg"));
    if (QTest::currentTestFailed())
        return;
    using S = zel_veldo_rpc_camera_settings_t;
    server->publish(QStringLiteral("camera0_settings"),
                    gen::record<S>(&S::width, 320u, &S::height, 240u, &S::format, QStringLiteral("YUYV")));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), first.settings == QLatin1String("320x240 YUYV")), kWait);

    RecordingCamera second(com->id());
    // Constructed, it reached only the base class's callbacks; bound again, it gets its own.
    QVERIFY(second.calls.isEmpty());
    second.setComId(com->id());
    QCOMPARE(second.calls,
             (QStringList{QStringLiteral("capabilities"), QStringLiteral("calibration"), QStringLiteral("settings")}));
    QCOMPARE(second.settings, QStringLiteral("320x240 YUYV"));
    QCOMPARE(second.calibration, first.calibration);

    // The decoding switch is each camera's own: the next image reaches them differently.
    const QByteArray picture = jpeg(QImage::Format_RGB32, 10, 6);
    publishImage(second, picture, QStringLiteral("jpg"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(first.images.last().data, picture);
    QCOMPARE(second.images.last().width, 10u);
}

void TestCamera::valueCopies()
{
    CameraCapabilities a;
    a.setName("cam");
    a.gain = true;
    CameraFormat format;
    format.width = 4;
    format.setName("MJPG");
    for (int i = 0; i < 17; ++i)
        a.appendFormat(format);
    const CameraCapabilities &self = a;
    a = self;
    CameraCapabilities b(a);
    CameraCapabilities c;
    c = b;
    for (const CameraCapabilities *x : {&a, &b, &c}) {
        QCOMPARE(QByteArray(x->name), QByteArray("cam"));
        QCOMPARE(x->numFormats, 17u);
        QCOMPARE(QByteArray(x->formats[16].name), QByteArray("MJPG"));
        QVERIFY(x->gain);
    }
    QVERIFY(b.formats != a.formats && b.name != a.name);
    const CameraFormat &sameFormat = format;
    format = sameFormat;
    format.setName(format.name);
    QCOMPARE(QByteArray(format.name), QByteArray("MJPG"));
    a.setName(nullptr);
    QCOMPARE(QByteArray(a.name), QByteArray());
}

QTEST_GUILESS_MAIN(TestCamera)
#include "tst_camera.moc"
