#pragma once

#include "rpc/errorcode.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace zel {
namespace rpc {

class Exception : public std::exception
{
public:
    explicit Exception(ErrorCode code = UnknownError, const QString &detail = QString());
    Exception(const Exception &other) = default;
    Exception &operator=(const Exception &other) = default;
    ~Exception() override;

    ErrorCode errorCode() const { return m_errorCode; }
    QString detail() const { return m_detail; }

    // The code's message, followed by " : " and the detail when there is one.
    QString getMessage() const;
    // Latin-1 form of getMessage(); valid until the next call on this object.
    const char *what() const noexcept override;

    static QString messageFromErrorCode(ErrorCode code);
    static QString tr(const char *sourceText, const char *disambiguation = nullptr, int n = -1);
    static QString trUtf8(const char *sourceText, const char *disambiguation = nullptr, int n = -1);

private:
    ErrorCode m_errorCode;
    mutable QByteArray m_whatBuffer;
    QString m_detail;
};

} // namespace rpc
} // namespace zel

Q_DECLARE_METATYPE(zel::rpc::Exception)
