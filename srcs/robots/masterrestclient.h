#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class MyCom;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The fleet master's station-type catalogue, fetched over HTTP from port 8153 of the fleet
// master's host each time the fleet connection comes up, and again when asked (askAgain()):
// a request that fails (its whole answer not in within the time limit, an error, a reply that
// is refused) is not repeated by itself. One request is on its way at a time: a new
// connection's gives up the one before it.
class MasterRestClient : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 8153;
    // A catalogue is a few kilobytes; a longer reply is cut off and refused.
    static constexpr qint64 MaxReplyBytes = 1 << 20;
    // A fleet master that accepts the request but never answers, or answers a byte at a time,
    // must not hold it for good: the whole reply is in by then, or the request fails.
    static constexpr int DefaultTimeoutMs = 30000;

    // What askAgain() did.
    enum class Ask {
        Asked,       // a request went
        StillAsking, // one is on its way, and its answer is still awaited
        NotAsked,    // none can go: the connection is not up, or its address names no host
    };

    // Follows the connection status of `com` (the process's MyCom when null).
    explicit MasterRestClient(MyCom *com = nullptr, QObject *parent = nullptr);
    ~MasterRestClient() override;

    // The process's instance: the one made last and not yet destroyed.
    static MasterRestClient *instance();

    // The catalogue's address for a fleet-master address ("host" or "host:port"): the host's
    // port 8153. Invalid when the address names no host.
    static QUrl catalogueUrl(const QString &serverAddress);

    // The station-type names, as texts, in ascending order.
    Q_INVOKABLE QVariant stationTypes() const;
    QStringList stationTypeNames() const { return m_stationTypes.keys(); }
    // The value under `key` in the catalogue object of type `type`; invalid when either is absent.
    Q_INVOKABLE QVariant stationValue(const QString &type, const QString &key) const;
    // Takes a catalogue reply body ({"station-types": [{"type-name": .., ...}, ...]}); one that
    // does not parse, or whose "station-types" is not a list, is logged and leaves the table as
    // it was. Whether it was taken.
    bool takeCatalogue(const QByteArray &body);

    // Asks the fleet master for the catalogue again, unless a request is on its way (it ends by
    // its time limit at the latest) or none can go; says which.
    Ask askAgain();
    // Whether a request is on its way.
    bool isAsking() const { return !m_request.isNull(); }
    // What askAgain() would do now.
    Ask nextAsk() const;
    // How long a request may take, from the request to the last byte of its reply (not only
    // between two bytes: a reply that trickles in ends there too); from the next request on.
    // Each request keeps the limit it was made with.
    void setTimeout(int ms) { m_timeoutMs = ms; }

signals:
    void stationTypesReceived();
    // The request on its way ended without a catalogue (it failed, ran out of time, or its
    // reply was refused, or it was given up for a newer connection whose address names no host,
    // so that none is on its way): the table stays as it was, and nothing asks again by itself.
    void stationTypesFailed();

private slots:
    void on_mycom_connectionStatusChanged(int status);
    void on_manager_finished(QNetworkReply *reply);

private:
    bool ask();
    // The request on its way has ended, however: what was told of it goes.
    void requestEnded();
    void watchSize(QNetworkReply *reply);
    // Takes the catalogue of a finished request; whether it came.
    bool takeReply(QNetworkReply *reply);

    QPointer<MyCom> m_com;
    QNetworkAccessManager *m_manager;
    QMap<QString, QVariantMap> m_stationTypes;
    // The request on its way; a newer connection's gives it up.
    QPointer<QNetworkReply> m_request;
    int m_timeoutMs = DefaultTimeoutMs;
};
