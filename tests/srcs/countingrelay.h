#pragma once

// A relay for tests in front of a simulated robot: it passes connections through to the
// robot's endpoint, counts those it has accepted, and can drop them all, as a robot that
// closes its connections would. It runs in the test's thread.

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class CountingRelay : public QObject
{
public:
    explicit CountingRelay(const QString &target)
    {
        m_targetAddress = QHostAddress(target.section(QLatin1Char(':'), 0, 0));
        m_targetPort = quint16(target.section(QLatin1Char(':'), 1, 1).toUInt());
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    int accepted() const { return m_accepted; }

    void dropAll()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
            if (socket)
                socket->abort();
        }
        m_sockets.clear();
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            ++m_accepted;
            auto *inner = new QTcpSocket(this);
            client->setParent(this);
            m_sockets << client << inner;
            connect(client, &QTcpSocket::readyRead, inner, [client, inner] {
                if (inner->state() == QAbstractSocket::ConnectedState)
                    inner->write(client->readAll());
            });
            connect(inner, &QTcpSocket::connected, client, [client, inner] { inner->write(client->readAll()); });
            connect(inner, &QTcpSocket::readyRead, client, [client, inner] { client->write(inner->readAll()); });
            const auto end = [client, inner] {
                client->abort();
                inner->abort();
            };
            connect(client, &QTcpSocket::disconnected, this, end);
            connect(inner, &QTcpSocket::disconnected, this, end);
            inner->connectToHost(m_targetAddress, m_targetPort);
        }
    }

    QTcpServer m_server;
    QHostAddress m_targetAddress;
    quint16 m_targetPort = 0;
    int m_accepted = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};
