#include "api2/camera.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <limits>

namespace zel {
namespace veldo {
namespace api2 {

Camera::Camera(const ComId &id)
    : d(new CameraImpl(this))
{
    detail::bindQuietly([&] { setComId(id); });
}

Camera::~Camera()
{
    detail::unbind(comId, d->mutex, [this](WorkerThread *w) { w->removeCameraReader(d); });
    delete d;
    d = nullptr;
}

void Camera::setComId(const ComId &id)
{
    detail::rebind(
        comId, d->mutex, id, [this](WorkerThread *w) { w->removeCameraReader(d); },
        [this](WorkerThread *w) {
            if (d->number >= 0)
                w->addCameraReader(d, unsigned(d->number));
        });
}

void Camera::setJPGDecodingEnabled(bool enable)
{
    QMutexLocker locker(&d->mutex);
    d->jpgDecoding = enable;
}

void CameraImpl::copyTo(CameraReader *other)
{
    auto *target = dynamic_cast<CameraImpl *>(other);
    if (!target || target == this)
        return;
    QMutexLocker locker(&mutex);
    QMutexLocker targetLocker(&target->mutex);
    // The decoding and colour switches stay with each component.
    target->number = number;
    target->image = image;
    target->imageWidth = imageWidth;
    target->imageHeight = imageHeight;
    target->imageStep = imageStep;
    target->settingsWidth = settingsWidth;
    target->settingsHeight = settingsHeight;
    target->settingsFormat = settingsFormat;
    target->capabilities = capabilities;
    target->calibration = calibration;
}

void CameraImpl::applyImage()
{
    QMutexLocker locker(&mutex);
    owner->imageReceivedEvent(reinterpret_cast<const unsigned char *>(image.constData()), unsigned(image.size()),
                              unsigned(imageWidth), unsigned(imageHeight), unsigned(imageStep));
}

void CameraImpl::applyCapabilities()
{
    QMutexLocker locker(&mutex);
    owner->capabilitiesChangedEvent(capabilities);
}

void CameraImpl::applySettings()
{
    QMutexLocker locker(&mutex);
    owner->settingsChangedEvent(unsigned(settingsWidth), unsigned(settingsHeight), settingsFormat.constData());
}

void CameraImpl::applyCalibration()
{
    QMutexLocker locker(&mutex);
    owner->calibrationChangedEvent(calibration.constData(), unsigned(calibration.size()));
}

// The width, height and step the topic carries are not trusted: a decoded image reports its
// own, and raw bytes have none.
void CameraImpl::storeImage(const QByteArray &data, unsigned int, unsigned int, unsigned int, const QString &format)
{
    QMutexLocker locker(&mutex);
    if (!format.contains(QLatin1String("jpg")) && !format.contains(QLatin1String("jpeg")))
        return;
    if (!jpgDecoding) {
        image = data;
        imageWidth = 0;
        imageHeight = 0;
        imageStep = image.size();
        return;
    }

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpg");
    // A few header bytes could claim gigabytes of pixels: check the size before decoding.
    const QSize size = reader.size();
    if (!size.isValid()) {
        qWarning("zel::veldo::api2: camera %d: image dropped, no JPEG header could be read", number);
        return;
    }
    if (qint64(size.width()) * size.height() > MaxImagePixels) {
        qWarning("zel::veldo::api2: camera %d: image of %d x %d pixels refused, more than %lld pixels", number,
                 size.width(), size.height(), MaxImagePixels);
        return;
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        qWarning("zel::veldo::api2: camera %d: image dropped, JPEG decoding failed: %s", number,
                 qPrintable(reader.errorString()));
        return;
    }
    if (rgbSwap)
        decoded = decoded.rgbSwapped();
    imageStep = decoded.bytesPerLine();
    imageWidth = decoded.width();
    imageHeight = decoded.height();
    // Rows are padded to four bytes, and the decoder never writes the padding: hand over the
    // pixels of each row and zeros after them, never memory nobody wrote.
    const int rowBytes = int((qint64(imageWidth) * decoded.depth() + 7) / 8);
    image = QByteArray(imageStep * imageHeight, '\0');
    for (int y = 0; y < imageHeight; ++y)
        std::memcpy(image.data() + qint64(y) * imageStep, decoded.constScanLine(y), size_t(rowBytes));
}

void CameraImpl::storeCapabilities(const QString &cameraName, const QMap<QString, QVector<QSize>> &offered,
                                   const QStringList &controls)
{
    static const struct
    {
        const char *name;
        bool CameraCapabilities::*flag;
    } flags[] = {
        {"brightness", &CameraCapabilities::brightness},
        {"contrast", &CameraCapabilities::contrast},
        {"saturation", &CameraCapabilities::saturation},
        {"autoWhiteBalance", &CameraCapabilities::autoWhiteBalance},
        {"gain", &CameraCapabilities::gain},
        {"whiteBalanceTemperature", &CameraCapabilities::whiteBalanceTemperature},
        {"backlightCompensation", &CameraCapabilities::backlightCompensation},
        {"autoExposure", &CameraCapabilities::autoExposure},
        {"exposure", &CameraCapabilities::exposure},
        {"autoFocus", &CameraCapabilities::autoFocus},
        {"focus", &CameraCapabilities::focus},
        {"sharpness", &CameraCapabilities::sharpness},
    };

    // Room for every format at once: a peer's message may offer a hundred thousand sizes, and
    // this runs with the connection's data mutex held.
    QMutexLocker locker(&mutex);
    quint64 total = 0;
    for (const QVector<QSize> &sizes : offered)
        total += quint64(sizes.size());
    if (total > std::numeric_limits<unsigned int>::max()) {
        qWarning("zel::veldo::api2: camera %d: capabilities with %llu formats dropped", number, total);
        return;
    }
    capabilities = CameraCapabilities();
    capabilities.setName(cameraName.toLatin1().constData());
    capabilities.reserveFormats(unsigned(total));
    for (auto it = offered.constBegin(); it != offered.constEnd(); ++it) {
        const QByteArray formatName = it.key().toLatin1();
        for (const QSize &size : it.value())
            capabilities.appendFormat(size.width(), size.height(), formatName.constData());
    }
    for (const QString &control : controls) {
        for (const auto &f : flags) {
            if (control == QLatin1String(f.name))
                capabilities.*f.flag = true;
        }
    }
}

void CameraImpl::storeSettings(unsigned int width, unsigned int height, const QString &format)
{
    QMutexLocker locker(&mutex);
    settingsWidth = int(width);
    settingsHeight = int(height);
    settingsFormat = format.toLatin1();
}

void CameraImpl::storeCalibration(const QVector<double> &values)
{
    QMutexLocker locker(&mutex);
    calibration = values;
}

} // namespace api2
} // namespace veldo
} // namespace zel
