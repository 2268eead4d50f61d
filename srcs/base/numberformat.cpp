#include "srcs/base/numberformat.h"

#include <charconv>

QString formatReal(double value)
{
    return QString::number(value, 'g', 6);
}

QString formatCReal(double value)
{
    // The longest general form of six digits: "-1.23457e-308" and the like.
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return formatReal(value);
    return QString::fromLatin1(text, int(result.ptr - text));
}

void appendCReal(QByteArray &text, double value)
{
    char buffer[32];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        text += formatReal(value).toLatin1();
    else
        text.append(buffer, int(result.ptr - buffer));
}
