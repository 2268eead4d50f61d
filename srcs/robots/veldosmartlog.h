#pragma once

#include "api2/smartlog.h"
#include "srcs/base/logging.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

class RobotCom;

// A robot's log files: lists them and downloads one. The robot compresses the log into an
// archive and hands it over in parts of 100000 bytes, one request at a time; the whole
// archive is written as a zip file into the download folder. Results leave through the
// owning RobotCom's signals.
class VeldoSmartLog : public QObject, public zel::veldo::api2::SmartLog
{
    Q_OBJECT

public:
    static constexpr int PartSize = 100000;
    // The largest archive taken; a robot announcing more is refused before anything is held.
    static constexpr int MaxArchiveSize = 256 * 1024 * 1024;

    VeldoSmartLog(const zel::veldo::api2::ComId &id, RobotCom *owner);

    void getLogList();
    // Starts a download; one that runs is replaced.
    void downloadLog(const QString &type, const QString &name);
    // Asks the robot to stop; a running download keeps waiting for the robot.
    void stop();
    void requestPart(int offset, int size);
    // The connection ended: a running download ends, and the operator is told; the scene hears
    // it through the owner's downloadLogEnded().
    void connectionEnded();
    void createRequest(const QJsonObject &request);

    void smartLogEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                       const unsigned int dataSize) override;

    // The archive's file name for a log name: only its letters, digits, "-", "_" and points
    // (none leading) are kept, so no name can leave the download folder.
    static QString archiveName(const QString &logName);

private:
    void readLogList(const QJsonObject &response);
    void readDownload(const QJsonObject &response, const QByteArray &payload);
    // Appends a part; false with the reason when it does not answer the part requested.
    bool takePart(const QJsonObject &response, const QByteArray &payload, QString *error);
    void writeArchive(QVariantMap &status);
    // Ends the running download; the status carries the error for the operator.
    void fail(QVariantMap &status, const QString &error);
    void endDownload();
    // Hands the download's status to the scene, its texts cut to what the scene shows.
    void report(const QVariantMap &status);

    RobotCom *m_owner;
    int m_fileSize = 0;
    QByteArray m_buffer;
    QString m_name;
    // The part asked for last; a size of 0 while none is outstanding.
    int m_partOffset = 0;
    int m_partSize = 0;
    RepeatedWarning m_otherName;
    RepeatedWarning m_longText;
};
