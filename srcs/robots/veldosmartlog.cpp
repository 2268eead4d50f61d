#include "srcs/robots/veldosmartlog.h"

#include "api2/veldoexception.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/noticeboard.h"
#include "srcs/base/platform.h"
#include "srcs/robots/robotcom.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <limits>

namespace {

const QString Response = QStringLiteral("RESPONSE");
const QString Command = QStringLiteral("COMMAND");
const QString Name = QStringLiteral("NAME");
const QString ShownName = QStringLiteral("SHOWNNAME");
const QString ShownType = QStringLiteral("SHOWNTYPE");
const QString Action = QStringLiteral("ACTION");
const QString Progress = QStringLiteral("DOWNLOADPROGRESS");

} // namespace

VeldoSmartLog::VeldoSmartLog(const zel::veldo::api2::ComId &id, RobotCom *owner)
    : SmartLog(id)
    , m_owner(owner)
    , m_otherName(lcRobots, "Log answer for another log ignored:")
    , m_longText(lcRobots, "Log text cut to its first 1024 characters:")
{
}

void VeldoSmartLog::getLogList()
{
    createRequest({{Command, QStringLiteral("getloglist")}});
}

void VeldoSmartLog::downloadLog(const QString &type, const QString &name)
{
    endDownload();
    m_name = name;
    createRequest({{Command, QStringLiteral("getlog")},
                   {Name, name},
                   {QStringLiteral("TYPE"), type},
                   {Action, QStringLiteral("compress")}});
}

void VeldoSmartLog::stop()
{
    createRequest({{Command, QStringLiteral("stop")}});
}

void VeldoSmartLog::connectionEnded()
{
    if (m_name.isEmpty())
        return;
    qCWarning(lcRobots).noquote() << "log download of" << logExcerpt(m_name.toUtf8())
                                  << "stopped: the connection to robot" << m_owner->robotId() << "ended";
    endDownload();
    NoticeBoard::raiseOnBoard(
        QCoreApplication::translate("VeldoSmartLog", "The connection to robot %1 ended: the log download stopped.")
            .arg(m_owner->robotId()));
    emit m_owner->downloadLogEnded();
}

void VeldoSmartLog::requestPart(int offset, int size)
{
    m_partOffset = offset;
    m_partSize = size;
    createRequest({{Command, QStringLiteral("getlog")},
                   {Name, m_name},
                   {Action, QStringLiteral("part")},
                   {QStringLiteral("OFFSET"), offset},
                   {QStringLiteral("SIZE"), size}});
}

void VeldoSmartLog::createRequest(const QJsonObject &request)
{
    const QByteArray text = QJsonDocument(request).toJson(QJsonDocument::Indented);
    qCDebug(lcRobots).noquote() << "VeldoSmartLog::createRequest " << text;
    try {
        sendRequest(text.constData(), unsigned(text.size()));
    } catch (const zel::veldo::api2::VeldoException &e) {
        qCWarning(lcRobots).noquote() << "log request not sent:" << e.what();
    }
}

void VeldoSmartLog::smartLogEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                  const unsigned int dataSize)
{
    qCDebug(lcRobots) << "smartLogEvent";
    if (jsonDataSize == 0 || !jsonData)
        return;
    const QByteArray json = RobotCom::viewOf(jsonData, jsonDataSize);
    qCDebug(lcRobots).noquote() << logExcerpt(json);
    const JsonReader::Result read = JsonReader::parse(json, DocumentLimits::RobotLogs);
    if (read.refused(lcRobots, QtDebugMsg, QStringLiteral("log answer dropped:")))
        return;
    const QJsonObject response = read.object();
    const QString kind = JsonReader::toString(response.value(Response));
    if (kind == QLatin1String("getloglist"))
        readLogList(response);
    else if (kind == QLatin1String("getlog"))
        readDownload(response, RobotCom::bytesOf(data, dataSize));
}

void VeldoSmartLog::readLogList(const QJsonObject &response)
{
    const QJsonArray logs = response.value(QStringLiteral("LOGS")).toArray();
    QVariantList list;
    for (const QJsonValue &log : logs) {
        QVariantMap entry = log.toObject().toVariantMap();
        // The name is the log's time in seconds since the epoch.
        const qulonglong seconds = JsonReader::toString(entry.value(Name)).toULongLong(nullptr, 10);
        const QDateTime time = seconds <= qulonglong(std::numeric_limits<qint64>::max())
                                   ? QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime)
                                   : QDateTime();
        entry.insert(QStringLiteral("DATE"), time.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
        entry.insert(QStringLiteral("NUMCRASHES"), entry.value(QStringLiteral("CRASHES")).toList().size());
        // "NAME" and "TYPE" go back to the robot whole when the operator downloads the log;
        // the log manager shows these.
        const QString what = QStringLiteral("log list of robot %1").arg(m_owner->robotId());
        entry.insert(ShownName, shownText(JsonReader::toString(entry.value(Name)), m_longText, what));
        entry.insert(ShownType, shownText(JsonReader::toString(entry.value(QStringLiteral("TYPE"))), m_longText, what));
        list << entry;
    }
    emit m_owner->logListChanged(list);
}

void VeldoSmartLog::readDownload(const QJsonObject &response, const QByteArray &payload)
{
    if (m_name.isEmpty())
        return;
    // An answer that names no log is the running download's; one that names another log
    // is not.
    const QString name = JsonReader::toString(response.value(Name));
    if (response.contains(Name) && name != m_name) {
        m_otherName.warn(QStringLiteral("%1 while %2 downloads").arg(logExcerpt(name.toUtf8()), m_name));
        return;
    }
    const QString action = JsonReader::toString(response.value(Action)).toLower();
    QVariantMap status = response.toVariantMap();
    // Where the archive went is the console's to say: the log manager shows that path and
    // opens its folder, so a "FILENAME" from the robot never passes.
    status.remove(QStringLiteral("FILENAME"));
    if (action == QLatin1String("compress")) {
        const QString state = JsonReader::toString(response.value(QStringLiteral("STATUS")));
        if (state == QLatin1String("finished")) {
            const int size = JsonReader::toInt(response.value(QStringLiteral("FILESIZE")));
            if (size <= 0 || size > MaxArchiveSize) {
                fail(status, QStringLiteral("The robot announced an archive of %1 bytes")
                                 .arg(response.value(QStringLiteral("FILESIZE")).toVariant().toString()));
                report(status);
                return;
            }
            m_fileSize = size;
            m_buffer.clear();
            requestPart(0, PartSize);
        } else if (state == QLatin1String("compressing")) {
            const int adding = payload.indexOf("adding");
            if (adding >= 0)
                status.insert(QStringLiteral("LASTADDED"), QString::fromUtf8(payload.mid(adding)));
        } else if (state == QLatin1String("stackwalk")) {
            if (!payload.isEmpty())
                status.insert(QStringLiteral("LASTADDED"), QString::fromUtf8(payload));
        }
        status.insert(Progress, 0);
    } else if (action == QLatin1String("part")) {
        QString error;
        if (!takePart(response, payload, &error)) {
            fail(status, error);
            report(status);
            return;
        }
        status.insert(Progress, double(m_buffer.size()) / m_fileSize);
        if (m_buffer.size() < m_fileSize)
            requestPart(m_buffer.size(), PartSize);
        else
            writeArchive(status);
    }
    report(status);
}

bool VeldoSmartLog::takePart(const QJsonObject &response, const QByteArray &payload, QString *error)
{
    if (m_partSize == 0) {
        *error = QStringLiteral("The robot sent a part nobody asked for");
        return false;
    }
    const QJsonValue offset = response.value(QStringLiteral("OFFSET"));
    if (!offset.isUndefined() && JsonReader::toInt(offset, -1) != m_partOffset) {
        *error = QStringLiteral("The robot sent a part from offset %1 for offset %2").arg(offset.toVariant().toString()).arg(m_partOffset);
        return false;
    }
    if (payload.isEmpty() || payload.size() > m_partSize || payload.size() > m_fileSize - m_buffer.size()) {
        *error = QStringLiteral("The robot sent a part of %1 bytes for %2 bytes at offset %3 of %4")
                     .arg(payload.size())
                     .arg(m_partSize)
                     .arg(m_partOffset)
                     .arg(m_fileSize);
        return false;
    }
    m_partSize = 0;
    m_buffer += payload;
    return true;
}

void VeldoSmartLog::writeArchive(QVariantMap &status)
{
    const QString folder = Platform::instance()->downloadFolder();
    if (folder.isEmpty()) {
        qCDebug(lcRobots) << "No download dirs in this system";
        fail(status, QStringLiteral("No download folder on this system"));
        return;
    }
    const QString path = QDir(folder).filePath(archiveName(m_name) + QStringLiteral(".zip"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(m_buffer) == m_buffer.size() && file.commit()) {
        status.insert(QStringLiteral("FILENAME"), path);
    } else {
        qCWarning(lcRobots).noquote() << "Error writing log file" << path << file.errorString();
        status.insert(QStringLiteral("ERROR"), QStringLiteral("Error writing %1").arg(path));
        status.remove(Progress);
    }
    endDownload();
}

void VeldoSmartLog::fail(QVariantMap &status, const QString &error)
{
    qCWarning(lcRobots).noquote() << "log download of" << logExcerpt(m_name.toUtf8()) << "stopped:" << error;
    status.insert(QStringLiteral("ERROR"), error);
    status.remove(Progress);
    endDownload();
}

void VeldoSmartLog::report(const QVariantMap &status)
{
    // The robot's texts in it (an error, the file being added) are shown whole.
    emit m_owner->downloadLogStatusChanged(
        shownValue(status, m_longText, QStringLiteral("log download of robot %1").arg(m_owner->robotId())).toMap());
}

void VeldoSmartLog::endDownload()
{
    m_name.clear();
    m_buffer.clear();
    m_fileSize = 0;
    m_partOffset = 0;
    m_partSize = 0;
}

QString VeldoSmartLog::archiveName(const QString &logName)
{
    QString name;
    for (const QChar c : logName) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_')
            || c == QLatin1Char('.'))
            name += c;
    }
    // No hidden file and no "." or "..".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("log") : name.left(200);
}
