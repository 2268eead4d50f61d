#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

namespace zel {
namespace simfleet {

// What every simulated robot of a process publishes alike, made once: camera frames as JPEG,
// the cost-map images, the log archive, and the parameter file that keeps the servers'
// shared-memory topics without segments.
class RobotAssets
{
public:
    RobotAssets();

    QVector<QByteArray> cameraFrames; // JPEG
    int cameraWidth = 160;
    int cameraHeight = 120;
    QByteArray costMap;   // PNG, kCostMapSide pixels square
    QByteArray alphaMask; // one-bit PNG of the same size
    int costMapSide = 40;
    QByteArray logArchive; // a zip file with one log
    QString parameterFile;

private:
    QTemporaryDir dir;
};

} // namespace simfleet
} // namespace zel
