#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// What the console asks of the desktop: showing a file in the file manager, opening a file
// or folder with the desktop's handler, and the folder downloads go to. Tests install a
// subclass that records instead of opening, and a temporary download folder.
class Platform : public QObject
{
    Q_OBJECT

public:
    explicit Platform(QObject *parent = nullptr);

    // The installed platform, else the desktop's own.
    static Platform *instance();
    // Installs a platform (not owned); nullptr goes back to the desktop's own.
    static void install(Platform *platform);

    // Shows the file selected in its folder (or the folder itself) through the freedesktop
    // file-manager interface; when no file manager answers, opens the folder with the
    // desktop's handler. Returns at once; no program is started by name.
    void showInFolder(const QString &path);

    // The process's limit on open files. A value of -1 stands for none (or none known).
    struct OpenFileLimit
    {
        qint64 soft = -1;
        qint64 hard = -1;
    };
    static OpenFileLimit openFileLimit();
    // Raises the soft limit to the hard one and logs both; returns the limit before.
    static OpenFileLimit raiseOpenFileLimit();
    // The descriptors the process has open now; -1 when that cannot be told here.
    static int openFileCount();

    // The allocator's heap in huge pages where the system gives them to those that ask
    // (transparent huge pages in "madvise" mode). On a virtual machine whose hypervisor keeps
    // the page tables each first touch of a 4 KiB page cost about 25 us: a site's first goal
    // poses, 10 MB of small objects, held the window 80 ms in page faults alone, where 2 MiB
    // pages take a fault each. glibc (2.35 and later) asks for them when told by its tunable
    // glibc.malloc.hugetlb, read only from the environment as the program starts: the program
    // starts itself again with it, once, before anything else (the process keeps its id, its
    // arguments, working folder and descriptors). The environment's own setting of the tunable
    // decides: GLIBC_TUNABLES=glibc.malloc.hugetlb=0 keeps the program from starting again. Only
    // where glibc's allocator is the one in use (Allocator::kind(), at run time): not on any
    // other, which ignores the tunable, whether built with (ZEL_ALLOCATOR), preloaded or a
    // sanitizer's; nor where glibc drops the tunable (a process with rights its user lacks) nor
    // under valgrind.
    static void restartWithHugePages(char *argv[]);
    // The tunables to restart with, given the environment's (null when unset), the system's
    // huge-page mode (the contents of /sys/kernel/mm/transparent_hugepage/enabled) and glibc's
    // version; empty where no restart is due.
    static QByteArray hugePageTunables(const char *tunables, const QByteArray &mode, const char *glibcVersion);

    // SIGTERM, SIGINT and SIGHUP end the application's event loop as closing its window does,
    // so that the program's own end runs (a robot driven by hand gets its stop) rather than
    // the system's. Once, after the application object is made; false, logged, when the
    // signals could not be taken over.
    static bool quitOnTerminationSignals();

    // Opens a local file or folder with the desktop's default handler.
    virtual bool openUrl(const QUrl &url);
    // The first standard download location, made when missing; empty when it cannot be made.
    virtual QString downloadFolder();

protected:
    // Calls the file manager's method ("ShowItems", "ShowFolders") on the session bus and
    // reports with done(true) once it has answered without an error.
    virtual void askFileManager(const QString &method, const QUrl &url, std::function<void(bool shown)> done);
};
