#pragma once

#include "api2/cameracapabilities.h"
#include "api2/comobject.h"
#include "api2/component.h"

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace zel {
namespace veldo {
namespace api2 {

class CameraImpl;

// One of a robot's cameras: its images (JPEG only, decoded by default), capabilities, settings
// and calibration.
class Camera : public ComObject
{
public:
    explicit Camera(const ComId &id);
    ~Camera() override;

    void setComId(const ComId &id);
    // Applies to images stored from now on; when off, images are handed on as received.
    void setJPGDecodingEnabled(bool enable);

    virtual void imageReceivedEvent(const unsigned char *data, unsigned int dataSize, unsigned int width,
                                    unsigned int height, unsigned int step)
    {
    }
    virtual void capabilitiesChangedEvent(const CameraCapabilities &capabilities) {}
    virtual void settingsChangedEvent(unsigned int width, unsigned int height, const char *format) {}
    virtual void calibrationChangedEvent(const double *data, unsigned int size) {}

private:
    CameraImpl *d;
};

class CameraReader
{
public:
    virtual ~CameraReader() = default;
    virtual void copyTo(CameraReader *other) = 0;
    virtual void applyImage() = 0;
    virtual void applyCapabilities() = 0;
    virtual void applySettings() = 0;
    virtual void applyCalibration() = 0;
    virtual void storeImage(const QByteArray &data, unsigned int width, unsigned int height, unsigned int step,
                            const QString &format) = 0;
    virtual void storeCapabilities(const QString &cameraName, const QMap<QString, QVector<QSize>> &capabilities,
                                   const QStringList &controls) = 0;
    virtual void storeSettings(unsigned int width, unsigned int height, const QString &format) = 0;
    virtual void storeCalibration(const QVector<double> &calibration) = 0;
};

class CameraImpl : public detail::ComponentImpl<Camera, CameraReader>
{
public:
    // A decoded image takes four bytes a pixel: a header claiming more pixels than this is
    // refused before anything is decoded.
    static const qint64 MaxImagePixels = 40 * 1000 * 1000;

    using ComponentImpl::ComponentImpl;

    void copyTo(CameraReader *other) override;
    void applyImage() override;
    void applyCapabilities() override;
    void applySettings() override;
    void applyCalibration() override;
    void storeImage(const QByteArray &data, unsigned int width, unsigned int height, unsigned int step,
                    const QString &format) override;
    void storeCapabilities(const QString &cameraName, const QMap<QString, QVector<QSize>> &capabilities,
                           const QStringList &controls) override;
    void storeSettings(unsigned int width, unsigned int height, const QString &format) override;
    void storeCalibration(const QVector<double> &calibration) override;

    int number = 0;
    CameraCapabilities capabilities;
    QByteArray image;
    int imageWidth = 0;
    int imageHeight = 0;
    int imageStep = 0;
    int settingsWidth = 0;
    int settingsHeight = 0;
    QByteArray settingsFormat;
    QVector<double> calibration;
    bool rgbSwap = false;
    bool jpgDecoding = true;
};

} // namespace api2
} // namespace veldo
} // namespace zel
