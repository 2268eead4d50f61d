#include "srcs/base/platform.h"

#include "srcs/base/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>

namespace {

QPointer<Platform> installed;

// A file manager that hangs must not leave the fall-back waiting for long.
const int FileManagerTimeoutMs = 5000;

} // namespace

Platform::Platform(QObject *parent)
    : QObject(parent)
{
}

Platform *Platform::instance()
{
    if (installed)
        return installed;
    static Platform desktop;
    return &desktop;
}

void Platform::install(Platform *platform)
{
    installed = platform;
}

void Platform::showInFolder(const QString &path)
{
    const QFileInfo info(path);
    const bool isFolder = info.isDir();
    const QUrl target = QUrl::fromLocalFile(info.absoluteFilePath());
    const QUrl folder = QUrl::fromLocalFile(isFolder ? info.absoluteFilePath() : info.absolutePath());
    const QString method = isFolder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems");
    qCDebug(lcPlatform).noquote() << "show in folder:" << method << target.toString();
    QPointer<Platform> self(this);
    askFileManager(method, target, [self, folder](bool shown) {
        if (shown || !self)
            return;
        qCDebug(lcPlatform).noquote() << "no file manager answered, opening" << folder.toString();
        self->openUrl(folder);
    });
}

Platform::OpenFileLimit Platform::openFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return OpenFileLimit();
    const auto value = [](rlim_t v) { return v == RLIM_INFINITY ? qint64(-1) : qint64(v); };
    return {value(limit.rlim_cur), value(limit.rlim_max)};
}

Platform::OpenFileLimit Platform::raiseOpenFileLimit()
{
    const OpenFileLimit before = openFileLimit();
    rlimit limit{};
    // Every robot's connection holds a few descriptors; the soft limit most desktop sessions
    // start with (1024) leaves room for a couple of hundred robots only.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            qCWarning(lcPlatform).noquote() << "open files: the soft limit could not be raised:" << qt_error_string(errno);
    }
    const OpenFileLimit after = openFileLimit();
    const auto text = [](qint64 v) { return v < 0 ? QStringLiteral("unlimited") : QString::number(v); };
    qCInfo(lcPlatform).noquote() << QStringLiteral("open files: soft limit %1 (was %2), hard limit %3")
                                        .arg(text(after.soft), text(before.soft), text(after.hard));
    return before;
}

int Platform::openFileCount()
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    // The directory's own descriptor is not the process's.
    return count - 1;
}

bool Platform::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString Platform::downloadFolder()
{
    const QString folder = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qCWarning(lcPlatform).noquote() << "no download folder:" << folder;
        return QString();
    }
    return folder;
}

void Platform::askFileManager(const QString &method, const QUrl &url, std::function<void(bool shown)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcPlatform) << "no session bus";
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                      QStringLiteral("/org/freedesktop/FileManager1"),
                                                      QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList(url.toString(QUrl::FullyEncoded)) << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, FileManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done](QDBusPendingCallWatcher *) {
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError())
            qCDebug(lcPlatform).noquote() << "file manager:" << reply.error().message();
        watcher->deleteLater();
        done(!reply.isError());
    });
}
