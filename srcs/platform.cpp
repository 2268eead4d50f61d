#include "srcs/platform.h"

#include "srcs/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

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
