#include "srcs/log.h"

#include "srcs/logging.h"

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

void Log::rewriteFile()
{
    if (m_fileName.isEmpty())
        return;
    const QString path = QFileInfo(m_fileName).absoluteFilePath();
    if (m_created.contains(path))
        QFile::remove(path);
    // Made anew, never opened when present: an existing file (or a link) is someone else's.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            qCWarning(lcSettings).noquote() << "message log: not replacing" << path << "- the log did not create it";
        else
            qCWarning(lcSettings).noquote() << "message log: cannot write" << path << file.errorString();
        return;
    }
    m_created.insert(path);
    QTextStream out(&file);
    for (const Entry &entry : qAsConst(m_entries))
        out << "-----  " << entry.detail << "  -----\n" << entry.message << "\n";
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
