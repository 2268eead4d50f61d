#include "rpc/exception.h"

#include <QCoreApplication>

namespace zel {
namespace rpc {

Exception::Exception(ErrorCode code, const QString &detail)
    : m_errorCode(code)
    , m_detail(detail)
{
}

Exception::~Exception() = default;

QString Exception::getMessage() const
{
    QString message = messageFromErrorCode(m_errorCode);
    if (!m_detail.isEmpty())
        message += QStringLiteral(" : ") + m_detail;
    return message;
}

const char *Exception::what() const noexcept
{
    try {
        m_whatBuffer = getMessage().toLatin1();
    } catch (...) {
        return "zel::rpc::Exception";
    }
    return m_whatBuffer.constData();
}

QString Exception::messageFromErrorCode(ErrorCode code)
{
    switch (code) {
    case NoError: return tr("No error.");
    case NoConnection: return tr("No connection to the RPC server.");
    case NotAnRPCServer: return tr("The specified server is not an RPC server.");
    case IncompatibleServer: return tr("The server is not compatible.");
    case UnsupportedFunction: return tr("The specified function is not supported by the remote server.");
    case ExecutionCancelled:
        return tr("The execution of the specified function was cancelled by the remote server.");
    case ExecutionTimeout: return tr("Time out error during execution.");
    case WrongDataFormat: return tr("Wrong data format.");
    case NoSuchTopic: return tr("No such topic.");
    case ImproperTopicName: return tr("Improper topic name.");
    case TopicAlreadyExists: return tr("A topic with this name already exists.");
    case AccessDenied: return tr("Access denied.");
    case ImproperFunctionName: return tr("Improper function name.");
    case NullLocalSharedMemData: return tr("Null data in local shared mem segment");
    default: return tr("Unknown error.");
    }
}

QString Exception::tr(const char *sourceText, const char *disambiguation, int n)
{
    return QCoreApplication::translate("zel::rpc::Exception", sourceText, disambiguation, n);
}

QString Exception::trUtf8(const char *sourceText, const char *disambiguation, int n)
{
    return tr(sourceText, disambiguation, n);
}

} // namespace rpc
} // namespace zel
