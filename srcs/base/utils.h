#pragma once

#include <QObject>
#include <QString>

// Small services the scene calls.
class Utils : public QObject
{
    Q_OBJECT

public:
    explicit Utils(QObject *parent = nullptr);

    // Shows a downloaded file selected in the desktop's file manager, or opens a folder.
    Q_INVOKABLE void showInFolder(const QString &path);
};
