#include "srcs/robots/masterrestclient.h"

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/base/noticeboard.h"
#include "srcs/robots/mycom.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

QPointer<MasterRestClient> current;

const char *const TooLong = "ambrixTooLong";
// A request given up for a newer connection's: its end says nothing.
const char *const GivenUp = "ambrixGivenUp";
// The time limit, in milliseconds, of a reply that ran out of it.
const char *const TimedOut = "ambrixTimedOut";

} // namespace

MasterRestClient::MasterRestClient(MyCom *com, QObject *parent)
    : QObject(parent)
    , m_com(com ? com : MyCom::instance())
    , m_manager(new QNetworkAccessManager(this))
{
    current = this;
    if (m_com)
        connect(m_com, &MyCom::connectionStatusChanged, this, &MasterRestClient::on_mycom_connectionStatusChanged);
    else
        qCWarning(lcStations) << "no fleet-master connection: station types are not fetched";
    connect(m_manager, &QNetworkAccessManager::finished, this, &MasterRestClient::on_manager_finished);
}

MasterRestClient::~MasterRestClient() = default;

MasterRestClient *MasterRestClient::instance()
{
    return current;
}

QUrl MasterRestClient::catalogueUrl(const QString &serverAddress)
{
    // Only the host: a fleet-master address with a port must not become "host:port:8153".
    const int colon = serverAddress.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? serverAddress : serverAddress.left(colon);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.trimmed(), QUrl::StrictMode);
    url.setPort(Port);
    url.setPath(QStringLiteral("/data/station-types"));
    if (url.host().isEmpty())
        return QUrl();
    return url;
}

QVariant MasterRestClient::stationTypes() const
{
    return QVariant(stationTypeNames());
}

QVariant MasterRestClient::stationValue(const QString &type, const QString &key) const
{
    const auto entry = m_stationTypes.constFind(type);
    if (entry == m_stationTypes.cend())
        return QVariant();
    return entry->value(key);
}

void MasterRestClient::on_mycom_connectionStatusChanged(int status)
{
    if (status != MyCom::Connected || !m_com)
        return;
    // Each connection asks, whether or not a request of an earlier one is still on its way:
    // that one may have asked another master, and is given up (ask()).
    ask();
}

MasterRestClient::Ask MasterRestClient::nextAsk() const
{
    // A request on its way ends by its time limit at the latest: its answer is awaited, and a
    // second request would only make the master answer twice.
    if (m_request)
        return Ask::StillAsking;
    // One goes while the connection is up and its address names a host.
    const bool can = m_com && m_com->connectionStatus() == MyCom::Connected
                     && catalogueUrl(m_com->serverAddress()).isValid();
    return can ? Ask::Asked : Ask::NotAsked;
}

MasterRestClient::Ask MasterRestClient::askAgain()
{
    const Ask next = nextAsk();
    if (next != Ask::Asked)
        return next;
    return ask() ? Ask::Asked : Ask::NotAsked;
}

bool MasterRestClient::ask()
{
    // One request at a time: an earlier connection's answer would be its master's types, and
    // while it was on its way the failure of this one could not be told, nor told only once. It
    // is given up also when this connection's address names no host: its master may be another.
    const bool gaveUp = !m_request.isNull();
    if (QNetworkReply *earlier = m_request.data()) {
        requestEnded();
        qCDebug(lcStations) << "the earlier connection's request for the station types is given up";
        earlier->setProperty(GivenUp, true);
        earlier->abort();
    }
    const QString address = m_com->serverAddress();
    const QUrl url = catalogueUrl(address);
    if (!url.isValid()) {
        qCWarning(lcStations).noquote() << "no station types fetched, the fleet-master address names no host:" << address;
        // No request is left that may bring them.
        if (gaveUp)
            emit stationTypesFailed();
        return false;
    }
    qCDebug(lcStations).noquote() << "fetching station types from" << url.toString();
    QNetworkReply *reply = m_manager->get(QNetworkRequest(url));
    m_request = reply;
    watchSize(reply);
    // The toolkit's transfer time-out restarts with every byte: a master that sends one a
    // second would hold the request for good. This limit is for the whole reply, and each
    // reply has its own (a new connection's request does not end the one before).
    const int limit = m_timeoutMs;
    QTimer::singleShot(limit, reply, [reply, limit] {
        if (reply->isFinished())
            return;
        reply->setProperty(TimedOut, limit);
        reply->abort();
    });
    return true;
}

void MasterRestClient::requestEnded()
{
    m_request.clear();
    NoticeBoard::withdrawFromBoard(NoticeBoard::Subject::StationTypesRequest);
}

void MasterRestClient::watchSize(QNetworkReply *reply)
{
    const auto check = [reply](qint64 size) {
        if (size <= MaxReplyBytes || reply->property(TooLong).toBool())
            return;
        reply->setProperty(TooLong, true);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply,
            [reply, check] { check(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, check] { check(reply->bytesAvailable()); });
}

void MasterRestClient::on_manager_finished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->property(GivenUp).toBool())
        return;
    // Whatever its end (a catalogue, an error, a refused body), it is no longer on its way.
    if (reply == m_request)
        requestEnded();
    if (!reply->url().toString().endsWith(QLatin1String("station-types")))
        return;
    if (!takeReply(reply))
        emit stationTypesFailed();
}

bool MasterRestClient::takeReply(QNetworkReply *reply)
{
    if (reply->property(TooLong).toBool()) {
        qCWarning(lcStations) << "station-type reply refused: longer than" << MaxReplyBytes << "bytes";
        return false;
    }
    if (reply->property(TimedOut).isValid()) {
        qCWarning(lcStations).noquote() << "station-type request failed: its whole answer did not come within"
                                        << reply->property(TimedOut).toInt() << "ms";
        return false;
    }
    // A request that ran out of time, or was cut off, is closed and has no body.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcStations).noquote() << "station-type request failed:" << reply->errorString()
                                        << logExcerpt(body);
        return false;
    }
    return takeCatalogue(body);
}

bool MasterRestClient::takeCatalogue(const QByteArray &body)
{
    const JsonReader::Result read = JsonReader::parseObject(body, DocumentLimits::StationTypes);
    if (read.refused(lcStations, QtWarningMsg, QStringLiteral("station-type reply refused:"), body))
        return false;
    const QJsonObject document = read.object();
    // Anything but a list there is a reply gone wrong, not a catalogue without types: taken as
    // one, it would empty the table and hold back the stations. A reply without the key lists
    // no types, as an empty list does.
    const QJsonValue list = document.value(QStringLiteral("station-types"));
    if (!list.isArray() && !list.isUndefined()) {
        qCWarning(lcStations).noquote() << "station-type reply refused: \"station-types\" is not a list"
                                        << logExcerpt(body);
        return false;
    }
    m_stationTypes.clear();
    const QJsonArray entries = list.toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject type = entry.toObject();
        m_stationTypes.insert(JsonReader::toString(type.value(QStringLiteral("type-name"))), type.toVariantMap());
    }
    qCDebug(lcStations) << "station types:" << m_stationTypes;
    emit stationTypesReceived();
    return true;
}
