#include "srcs/robots/connectionaddress.h"

#include <QRegularExpression>

bool isConnectionAddress(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})(?::([0-9]{1,5}))?\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toInt() > 255)
            return false;
    }
    if (match.capturedLength(5) == 0)
        return true;
    const int port = match.captured(5).toInt();
    return port >= 1 && port <= 65535;
}
