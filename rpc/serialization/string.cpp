#include "rpc/serialization/string.h"

#include <cwchar>

namespace zel {
namespace rpc {
namespace serialization {

String::String(const QString &text) : Primitive<QString>(text) {}
String::String(const std::string &utf8) { setStdString(utf8); }
String::String(const char *latin1) { setCString(latin1); }
String::String(const std::wstring &text) { setStdWString(text); }
String::String(const wchar_t *text) { setCWString(text); }

String::String(String &&other) noexcept
    : Primitive<QString>()
{
    ref().swap(other.ref());
}

String &String::operator=(String &&other) noexcept
{
    ref().swap(other.ref());
    return *this;
}

void String::setStdString(const std::string &utf8)
{
    setValue(QString::fromUtf8(utf8.data(), int(utf8.size())));
}

void String::setCString(const char *latin1)
{
    setValue(latin1 ? QString::fromLatin1(latin1) : QString());
}

void String::setStdWString(const std::wstring &text)
{
    // An embedded NUL ends the text.
    setCWString(text.c_str());
}

void String::setCWString(const wchar_t *text)
{
    setValue(text ? QString::fromWCharArray(text, int(std::wcslen(text))) : QString());
}

std::string String::toStdString() const
{
    return ref().toStdString();
}

std::wstring String::toStdWString() const
{
    return ref().toStdWString();
}

} // namespace serialization
} // namespace rpc
} // namespace zel
