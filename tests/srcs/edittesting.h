#pragma once

// What the tests of the editors' Accepts share: whether a fleet command carries a text as it
// travelled, what the notice box shows of plain notices, and a new connection of the console's.

#include "srcs/robots/mycom.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

// Whether a fleet command's record, as it travelled, carries `text`: the record writes its text
// as the toolkit writes strings to a data stream, UTF-16 big-endian.
inline bool carries(const QByteArray &record, const QString &text)
{
    QByteArray utf16;
    for (const QChar c : text)
        utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return record.contains(utf16);
}

// What the box shows of these plain notices, in their order.
inline QString boxOf(const QStringList &notices)
{
    QStringList markup;
    for (const QString &notice : notices)
        markup << notice.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return markup.join(QStringLiteral("<br><br>"));
}

// Ends the console's connection to the fleet master, when one is up, and connects again to the
// address it holds; true once connected.
inline bool reconnectConsole(MyCom *com, int timeoutMs)
{
    if (com->connectionStatus() != MyCom::NotConnected) {
        com->closeConnection();
        if (!QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::NotConnected; }, timeoutMs))
            return false;
    }
    com->establishConnection();
    return QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::Connected; }, timeoutMs);
}
