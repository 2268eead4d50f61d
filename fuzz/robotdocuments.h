#pragma once

// What the fuzz targets of a robot's documents share: the application their decoders and
// queued results need, a quiet log, one robot, and the split of
// an input into a JSON text and its payload.

#include "fuzz/robotapi.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPair>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RobotDocuments {

inline void start()
{
    static int argc = 1;
    static char name[] = "fuzz_model_robot";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Dropped documents are logged; keep the fuzzer's output readable.
    static const auto quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Q_UNUSED(quiet)
}

// Made once and kept: the fuzzer ends the process without unwinding. Its connection stays
// closed unless a target needs it open: the documents are handed to the robot's readers
// directly. An open one has a worker thread, stopped as the process ends.
inline Robot *robot(Robot::Connection connection = Robot::Connection::OpenLater)
{
    start();
    static Robot *robot = new Robot(5, nullptr, connection);
    stopRobotApiAtExit();
    return robot;
}

// Hands what the robot's connection emitted to the robot (queued connections), so nothing
// stays pending between inputs.
inline void deliver()
{
    QCoreApplication::sendPostedEvents();
}

// The JSON text up to the first NUL byte, the payload after it: views of the input, valid
// during the call, as the robot API hands its documents over (the model copies what it keeps).
inline QPair<QByteArray, QByteArray> split(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, 0, size);
    if (!nul)
        return {QByteArray::fromRawData(bytes, int(size)), QByteArray()};
    const int json = int(static_cast<const char *>(nul) - bytes);
    return {QByteArray::fromRawData(bytes, json), QByteArray::fromRawData(bytes + json + 1, int(size) - json - 1)};
}

} // namespace RobotDocuments
