#include "srcs/app/help.h"

#include "srcs/app/appsettings.h"
#include "srcs/base/logging.h"
#include "srcs/base/platform.h"

#include <QCoreApplication>
#include <QUrl>

Help::Help(QObject *parent)
    : QObject(parent)
{
}

QString Help::pageLanguage(const QString &language)
{
    static const QStringList languages = {QStringLiteral("en"), QStringLiteral("de")};
    return languages.contains(language) ? language : languages.first();
}

QString Help::pagePath(const QString &language)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + pageLanguage(language)
        + QStringLiteral("/index.html");
}

void Help::open()
{
    const QString path = pagePath(AppSettings().language());
    qCDebug(lcSettings).noquote().nospace() << "Open helpfile: " << path;
    if (Platform::instance()->openUrl(QUrl::fromLocalFile(path)))
        return;
    // A desktop without a handler for web pages opens nothing and says nothing: the button
    // would seem to do nothing at all.
    qCWarning(lcSettings).noquote() << "The desktop opened nothing for the help pages:" << path;
    emit notice(tr("The help pages could not be opened: the desktop has no program that opens %1").arg(path));
}
