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

    // Opens the page of the settings' language in the desktop's handler; where the desktop
    // opens nothing, the operator is told through notice().
    Q_INVOKABLE void open();

    // The language whose pages are shown for a setting: only the languages the pages exist
    // in are taken, so the setting cannot point at another file; any other reads "en".
    Q_INVOKABLE static QString pageLanguage(const QString &language);
    // The page for a language, by the same rule.
    static QString pagePath(const QString &language);

signals:
    // What the operator is to be told, as plain text.
    void notice(const QString &text);
};
