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

    // Opens a local file or folder with the desktop's default handler.
    virtual bool openUrl(const QUrl &url);
    // The first standard download location, made when missing; empty when it cannot be made.
    virtual QString downloadFolder();

protected:
    // Calls the file manager's method ("ShowItems", "ShowFolders") on the session bus and
    // reports with done(true) once it has answered without an error.
    virtual void askFileManager(const QString &method, const QUrl &url, std::function<void(bool shown)> done);
};
