#pragma once

#include <QObject>
#include <QString>

// Opens the help pages that the build places beside the program, in the language of the
// settings.
class Help : public QObject
{
    Q_OBJECT

public:
    explicit Help(QObject *parent = nullptr);

    Q_INVOKABLE void open();

    // The page for a language. Only the languages the pages exist in are taken, so the
    // setting cannot point the desktop's handler at another file; any other reads "en".
    static QString pagePath(const QString &language);
};
