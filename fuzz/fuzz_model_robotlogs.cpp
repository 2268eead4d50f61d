// Feeds arbitrary bytes to a robot's log service as a download's answers: the input is split
// at NUL bytes into JSON texts and payloads, taken in pairs, after a download of the log "60"
// has begun. Whatever the answers say, an archive is written only into the download folder,
// under the name asked for, and never larger than the cap.

#include "fuzz/robotdocuments.h"
#include "srcs/robots/veldosmartlog.h"
#include "tests/srcs/recordingplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A download is begun only over an open connection.
    RobotCom *robotCom = RobotDocuments::robot(Robot::Connection::OpenNow)->robotCom();
    static QTemporaryDir downloads;
    static auto *platform = new RecordingPlatform(downloads.path());
    Q_UNUSED(platform)
    static const auto checked = QObject::connect(robotCom, &RobotCom::downloadLogStatusChanged, [](const QVariantMap &status) {
        const QString file = status.value(QStringLiteral("FILENAME")).toString();
        if (!file.isEmpty() && file != QDir(downloads.path()).filePath(QStringLiteral("60.zip")))
            qFatal("archive written as %s", qPrintable(file));
    });
    Q_UNUSED(checked)
    VeldoSmartLog *log = robotCom->smartLog();
    log->downloadLog(QStringLiteral("robot"), QStringLiteral("60"));
    // A view of the input, split: a part holds a copy only where the input holds a NUL.
    const QList<QByteArray> parts = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)).split('\0');
    for (int i = 0; i < parts.size(); i += 2) {
        const QByteArray payload = parts.value(i + 1);
        log->smartLogEvent(parts.at(i).constData(), unsigned(parts.at(i).size()), payload.constData(),
                           unsigned(payload.size()));
    }
    RobotDocuments::deliver();
    for (const QFileInfo &file : QDir(downloads.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (file.fileName() != QLatin1String("60.zip") || file.size() > VeldoSmartLog::MaxArchiveSize)
            qFatal("%s of %lld bytes in the download folder", qPrintable(file.fileName()), file.size());
        QFile::remove(file.filePath());
    }
    return 0;
}
