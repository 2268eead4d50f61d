#include "srcs/app/log.h"

#include "srcs/base/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace {

const char LogFileKey[] = "logfile";

} // namespace

Log::Log(QObject *parent)
    : QAbstractListModel(parent)
    , m_fileName(QSettings().value(QLatin1String(LogFileKey)).toString())
{
}

void Log::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
    if (m_enabled)
        rewriteFile();
}

void Log::setUrl(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path == m_fileName)
        return;
    m_fileName = path;
    emit fileNameChanged();
    if (m_enabled)
        rewriteFile();
    QSettings().setValue(QLatin1String(LogFileKey), m_fileName);
}

QUrl Log::url() const
{
    return QUrl::fromLocalFile(m_fileName);
}

QUrl Log::logFileUrl() const
{
    if (m_fileName.isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(QFileInfo(m_fileName).absolutePath());
}

bool Log::save(const QUrl &url)
{
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        qCWarning(lcSettings).noquote() << "message log: not saving to" << url.toString() << "- not a local file";
        return false;
    }
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    QString why;
    if (writeEntries(path, &why))
        return true;
    qCWarning(lcSettings).noquote() << "message log: not saved to" << path << "-" << why;
    return false;
}

bool Log::rewriteFile()
{
    if (m_fileName.isEmpty())
        return true;
    const QString path = QFileInfo(m_fileName).absoluteFilePath();
    QString why;
    if (writeEntries(path, &why))
        return true;
    qCWarning(lcSettings).noquote() << "message log: log file" << path << "not written -" << why;
    return false;
}

bool Log::writeEntries(const QString &path, QString *why)
{
    if (m_created.contains(path))
        QFile::remove(path);
    // Made anew, never opened when present: an existing file (or a link) is someone else's.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            *why = QStringLiteral("not replacing a file the log did not create");
        else
            *why = file.errorString();
        return false;
    }
    m_created.insert(path);
    QTextStream out(&file);
    for (const Entry &entry : qAsConst(m_entries))
        out << "-----  " << entry.detail << "  -----\n" << entry.message << "\n";
    out.flush();
    // Closing writes what is still buffered, and the system may report a failed write only
    // then: the file counts as written once it has closed without an error.
    const bool streamed = out.status() == QTextStream::Ok;
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    if (!streamed) {
        *why = QStringLiteral("writing failed");
        return false;
    }
    return true;
}

int Log::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant Log::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_entries.size())
        return QStringLiteral("index out of range");
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case MessageRole:
        return entry.message;
    case DetailRole:
        return entry.detail;
    default:
        return QStringLiteral("na");
    }
}

QHash<int, QByteArray> Log::roleNames() const
{
    return {{MessageRole, "message"}, {DetailRole, "detail"}};
}
