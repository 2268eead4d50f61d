// Feeds arbitrary bytes to a camera as a peer's JPEG image, decoded and raw. Storing must end
// in a new image or in the previous one kept, never in a crash, a hang or memory out of
// proportion to the bytes (a header may claim any size).

#include "api2/camera.h"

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
};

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
    return 0;
}
