// Feeds arbitrary bytes to a camera as a peer would: as a JPEG image, decoded and raw, and as
// a capabilities message read from the wire and stored (then copied, as for a second
// component of the same camera). Storing must end in a new value or in the previous one kept,
// never in a crash, a hang or memory out of proportion to the bytes (a header may claim any
// size, a message any number of formats).

#include "api2/camera.h"
#include "rpc/exception.h"
#include "veldo_rpc/records.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using namespace zel::veldo::api2;

namespace {

class CheckingCamera : public Camera
{
public:
    CheckingCamera() : Camera(ComId::null()) {}
    void imageReceivedEvent(const unsigned char *data, unsigned int dataSize, unsigned int width,
                            unsigned int height, unsigned int step) override
    {
        // A decoded image is exactly its rows; raw bytes come with no size.
        if (width && size_t(step) * height != dataSize)
            qFatal("camera image of %u bytes for %u rows of %u", dataSize, height, step);
        if (dataSize && !data)
            qFatal("camera image without data");
    }
    void capabilitiesChangedEvent(const CameraCapabilities &capabilities) override
    {
        if (!capabilities.name || (capabilities.numFormats && !capabilities.formats))
            qFatal("camera capabilities without name or formats");
        for (unsigned int i = 0; i < capabilities.numFormats; ++i) {
            if (!capabilities.formats[i].name)
                qFatal("camera format %u without a name", i);
        }
    }
};

// The capabilities as the catalogue client hands them on: its signal's parameters.
void storeCapabilities(CameraImpl &reader, CameraImpl &second, const QByteArray &bytes)
{
    zel_veldo_rpc_camera_capabilities_t message;
    try {
        zel::rpc::serialization::fromByteArray(bytes, message);
    } catch (const zel::rpc::Exception &) {
        return;
    }
    reader.storeCapabilities(message.cameraName->ref(), message.capabilities->ref(),
                             QStringList(message.controls->ref()));
    reader.applyCapabilities();
    reader.copyTo(&second);
    second.applyCapabilities();
    const unsigned int total = reader.capabilities.numFormats;
    quint64 expected = 0;
    for (const QVector<QSize> &sizes : message.capabilities->ref())
        expected += quint64(sizes.size());
    if (total != expected || second.capabilities.numFormats != total)
        qFatal("camera capabilities: %u and %u formats stored of %llu", total, second.capabilities.numFormats, expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_api2_camera_image";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // the image readers are plugins found through it
    // Refused and undecodable images are logged; keep the fuzzer's output readable.
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Q_UNUSED(quiet)

    static CheckingCamera camera;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    CameraImpl reader(&camera);
    reader.storeImage(bytes, 0, 0, 0, QStringLiteral("jpg"));
    reader.applyImage();
    reader.jpgDecoding = false;
    reader.storeImage(bytes, 0, 0, 0, QStringLiteral("jpeg"));
    reader.applyImage();
    CameraImpl second(&camera);
    storeCapabilities(reader, second, bytes);
    return 0;
}
