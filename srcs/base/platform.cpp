#include "srcs/base/platform.h"

#include "srcs/base/allocator.h"
#include "srcs/base/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>


#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <gnu/libc-version.h>
#endif

namespace {

QPointer<Platform> installed;

// A file manager that hangs must not leave the fall-back waiting for long.
const int FileManagerTimeoutMs = 5000;

// A signal handler may only write a byte; the event loop reads it.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

bool Platform::quitOnTerminationSignals()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || terminationPipe[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) {
        qCWarning(lcStartup).noquote() << "Termination signals end the program at once:" << std::strerror(errno);
        return false;
    }
    // Owned by the application object: it reads as long as the event loop can run.
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte;
        const ssize_t read = ::read(terminationPipe[0], &byte, 1);
        (void)read;
        qCInfo(lcStartup) << "Ending on a termination signal";
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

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

QByteArray Platform::hugePageTunables(const char *tunables, const QByteArray &mode, const char *glibcVersion)
{
    const QByteArray held(tunables ? tunables : "");
    if (held.contains("glibc.malloc.hugetlb") || !mode.contains("[madvise]") || !glibcVersion)
        return QByteArray();
    // "2.35" and later; a version it cannot read is taken as older.
    int major = 0, minor = 0;
    if (std::sscanf(glibcVersion, "%d.%d", &major, &minor) != 2 || major < 2 || (major == 2 && minor < 35))
        return QByteArray();
    return held.isEmpty() ? QByteArrayLiteral("glibc.malloc.hugetlb=1") : held + ":glibc.malloc.hugetlb=1";
}

void Platform::restartWithHugePages(char *argv[])
{
#ifdef __GLIBC__
    // The tunable is glibc's allocator's: any other in the process (linked in its place,
    // preloaded, or a sanitizer's) ignores it, and those built with have settings of their own.
    if (Allocator::kind() != Allocator::Glibc)
        return;
    // A process that runs with rights its user does not have (set-user or set-group id, file
    // capabilities) starts with glibc's tunable dropped from its environment: started again, it
    // would not find it and start again without end. Its allocator would ignore it anyway.
    if (getauxval(AT_SECURE) != 0)
        return;
    // Under valgrind, whose own allocator answers, the program started again would run outside
    // it (unless told to follow children). Valgrind names its libraries in LD_PRELOAD.
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "/vgpreload_"))
        return;
    const QByteArray tunables =
        hugePageTunables(std::getenv("GLIBC_TUNABLES"), Allocator::systemHugePageMode(), gnu_get_libc_version());
    if (tunables.isEmpty() || !argv || !argv[0])
        return;
    // Put back when the program cannot start again, so that what it starts is not affected.
    const char *held = std::getenv("GLIBC_TUNABLES");
    const QByteArray before(held ? held : "");
    if (setenv("GLIBC_TUNABLES", tunables.constData(), 1) != 0)
        return;
    // By the program's own path, so that the process keeps its name ("ambrix" in ps and top,
    // and for pgrep); "/proc/self/exe" would name it "exe". That link serves where the path
    // cannot be read, or the file was replaced since it started.
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    const bool named = n > 0 && n < ssize_t(sizeof path) - 1;
    if (named)
        path[n] = '\0';
    const char *deleted = " (deleted)";
    const bool replaced = named && size_t(n) >= std::strlen(deleted)
                          && std::strcmp(path + n - std::strlen(deleted), deleted) == 0;
    execv(named && !replaced ? path : "/proc/self/exe", argv);
    // Still here: it runs on without them.
    const int error = errno;
    if (held)
        setenv("GLIBC_TUNABLES", before.constData(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
    std::fprintf(stderr, "Could not start again with the allocator in huge pages: %s\n", std::strerror(error));
#else
    Q_UNUSED(argv)
#endif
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
