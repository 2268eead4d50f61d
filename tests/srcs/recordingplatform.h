#pragma once

// A platform for tests: records what would be opened instead of opening it, and gives a
// download folder of the test's own. The file-manager call stays the real one.

#include "srcs/base/platform.h"

#include <QList>
#include <QUrl>

class RecordingPlatform : public Platform
{
public:
    explicit RecordingPlatform(const QString &downloads = QString())
        : m_downloads(downloads)
    {
        install(this);
    }
    ~RecordingPlatform() override { install(nullptr); }

    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return opens;
    }
    QString downloadFolder() override { return m_downloads; }

    QList<QUrl> opened;
    // What openUrl() answers: false as on a desktop without a handler for the address.
    bool opens = true;

private:
    QString m_downloads;
};
