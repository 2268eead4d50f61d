#include "srcs/base/fleetcommand.h"

#include "api2/ambrix4.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/logging.h"
#include "srcs/base/numberformat.h"

#include <algorithm>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: // line feed
    case 0x0b: // vertical tab
    case 0x0c: // form feed
    case 0x0d: // carriage return
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

FleetCommand::FleetCommand(const QString &pattern)
    : m_pattern(pattern)
{
}

FleetCommand &FleetCommand::arg(int value)
{
    m_args << QString::number(value);
    return *this;
}

FleetCommand &FleetCommand::arg(double value)
{
    m_args << formatReal(value);
    return *this;
}

FleetCommand &FleetCommand::arg(const QString &value)
{
    m_args << value;
    return *this;
}

QString FleetCommand::text() const
{
    QString result;
    result.reserve(m_pattern.size());
    const int size = m_pattern.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = m_pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < size && m_pattern.at(i + 1).isDigit()) {
            int end = i + 1;
            int number = 0;
            while (end < size && end < i + 3 && m_pattern.at(end).isDigit())
                number = number * 10 + m_pattern.at(end++).digitValue();
            if (number >= 1 && number <= m_args.size()) {
                result += m_args.at(number - 1);
                i = end - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

bool FleetCommand::canTravel(const QString &text)
{
    // The robot API takes a zero-terminated text: a NUL inside would cut the command short.
    if (text.contains(QChar(0))) {
        qCWarning(lcFleet).noquote() << "fleet command refused, it holds a NUL character:" << text;
        return false;
    }
    // A command is one line: a line break inside would let a text argument start a command of its own.
    if (std::any_of(text.cbegin(), text.cend(), isLineBreak)) {
        // Quoted, so the log line shows where the break is.
        qCWarning(lcFleet).nospace() << "fleet command refused, it holds a line break: " << text;
        return false;
    }
    return true;
}

bool FleetCommand::send(const QString &text)
{
    if (!canTravel(text))
        return false;
    zel::veldo::api2::Ambrix4 *component = FleetSendGate::admitOrRefuse(QStringLiteral("fleet command"), text);
    if (!component)
        return false;
    send(component, text);
    return true;
}

void FleetCommand::send(zel::veldo::api2::Ambrix4 *component, const QString &text)
{
    qCDebug(lcFleet).noquote() << "fleet command:" << text;
    component->sendFleetcomRequest(text.toUtf8().constData());
}
