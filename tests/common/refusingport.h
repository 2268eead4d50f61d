#pragma once

// A loopback port where nobody answers: a socket bound to it that never listens, so that a
// connection to it is refused, and no other test running at the same time can take the port
// meanwhile (as it could a port that was free a moment ago).

#include <QHostAddress>
#include <QTcpSocket>

namespace zel {
namespace test {

class RefusingPort
{
public:
    RefusingPort() { m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }

    bool isValid() const { return m_socket.localPort() != 0; }
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};

} // namespace test
} // namespace zel
