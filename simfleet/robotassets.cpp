#include "simfleet/robotassets.h"

#include "simfleet/zipfile.h"

#include "veldo_rpc/catalogue.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSettings>

#include <cmath>

namespace zel {
namespace simfleet {

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The log in the archive: about 250000 bytes, three parts of the console's 100000-byte
// requests.
const int kLogLines = 4000;

} // namespace

RobotAssets::RobotAssets()
{
    const QColor colours[] = {Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta};
    for (int i = 0; i < 3; ++i) {
        QImage frame(cameraWidth, cameraHeight, QImage::Format_RGB888);
        frame.fill(colours[i]);
        QPainter painter(&frame);
        painter.fillRect(10 + 40 * i, 30, 30, 60, Qt::white);
        painter.end();
        cameraFrames << encode(frame, "JPG");
    }

    QImage cost(costMapSide, costMapSide, QImage::Format_ARGB32);
    QImage mask(costMapSide, costMapSide, QImage::Format_Mono);
    for (int y = 0; y < costMapSide; ++y) {
        for (int x = 0; x < costMapSide; ++x) {
            const double d = std::hypot(x - costMapSide / 2.0, y - costMapSide / 2.0) / (costMapSide / 2.0);
            const int c = qBound(0, int(255 * (1.0 - d)), 255);
            cost.setPixel(x, y, qRgba(c, 0, 255 - c, 200));
            mask.setPixel(x, y, d > 1.0 ? 1 : 0); // the corners are masked out
        }
    }
    costMap = encode(cost, "PNG");
    alphaMask = encode(mask, "PNG");

    QByteArray log;
    for (int i = 0; i < kLogLines; ++i)
        log += "2026-01-01 08:" + QByteArray::number(10 + i / 600) + ':' + QByteArray::number(10 + i / 100 % 6 * 8)
            + " robot.navigation: simulated log line " + QByteArray::number(i) + '\n';
    logArchive = storedZip(QStringLiteral("robot.log"), log);

    // Every shared-memory size 0: the topics exist, but no segment is made.
    parameterFile = dir.filePath(QStringLiteral("robot.ini"));
    QSettings settings(parameterFile, QSettings::IniFormat);
    int n = 0;
    const zel::veldo::rpc::catalogue::ServerTopic *topics = zel::veldo::rpc::catalogue::serverTopics(&n);
    for (int i = 0; i < n; ++i) {
        if (topics[i].sizeParameter)
            settings.setValue(QString::fromLatin1(topics[i].sizeParameter).remove(QStringLiteral("~/")), 0);
    }
    settings.sync();
}

} // namespace simfleet
} // namespace zel
