#pragma once

#include "rpc/serialization/primitive.h"

#include <QString>

#include <string>

namespace zel {
namespace rpc {
namespace serialization {

// A QString value with conversions from and to the standard and C string types.
class String : public Primitive<QString>
{
public:
    String() = default;
    String(const QString &text);
    String(const std::string &utf8);
    String(const char *latin1);
    String(const std::wstring &text);
    String(const wchar_t *text);
    String(const String &other) = default;
    String(String &&other) noexcept;
    String &operator=(const String &other) = default;
    String &operator=(String &&other) noexcept;
    ~String() override = default;

    void setStdString(const std::string &utf8);
    void setCString(const char *latin1);
    void setStdWString(const std::wstring &text);
    void setCWString(const wchar_t *text);

    std::string toStdString() const;
    std::wstring toStdWString() const;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
