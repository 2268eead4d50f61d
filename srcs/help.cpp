#include "srcs/help.h"

#include "srcs/appsettings.h"
#include "srcs/logging.h"
#include "srcs/platform.h"

#include <QCoreApplication>
#include <QUrl>

Help::Help(QObject *parent)
    : QObject(parent)
{
}

QString Help::pagePath(const QString &language)
{
    static const QStringList languages = {QStringLiteral("en"), QStringLiteral("de")};
    const QString page = languages.contains(language) ? language : languages.first();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + page + QStringLiteral("/index.html");
}

void Help::open()
{
    const QString path = pagePath(AppSettings().language());
    qCDebug(lcSettings).noquote().nospace() << "Open helpfile: " << path;
    Platform::instance()->openUrl(QUrl::fromLocalFile(path));
}
