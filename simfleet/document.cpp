#include "simfleet/document.h"

#include <QJsonDocument>
#include <QVector>

#include <cstring>


namespace zel {
namespace simfleet {

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject dataObject(const QJsonArray &entries)
{
    return QJsonObject{{QStringLiteral("DATA"), entries}};
}

bool readRequest(const QByteArray &json, QJsonObject *request, QString *error)
{
    const int maxBytes = 64 * 1024;
    if (json.size() > maxBytes) {
        *error = QStringLiteral("%1 bytes, more than the %2 of any request").arg(json.size()).arg(maxBytes);
        return false;
    }
    QJsonParseError parseError;
    *request = QJsonDocument::fromJson(json, &parseError).object();
    *error = parseError.errorString();
    return parseError.error == QJsonParseError::NoError;
}

bool publishDocument(SimServer *server, const Document &d)
{
    if (d.topic.startsWith(QLatin1String("image")))
        return server->publishImage(d.topic, d.json, d.geometry.width, d.geometry.height);
    if (d.topic == QLatin1String("map") || d.topic == QLatin1String("mapPlanner"))
        return server->publishMap(d.topic, d.json, d.geometry);
    if (d.topic == QLatin1String("scan0")) {
        QVector<float> ranges(d.data.size() / int(sizeof(float)));
        memcpy(ranges.data(), d.data.constData(), size_t(ranges.size()) * sizeof(float));
        return server->set_scan0(ranges, QVector<float>(),
                                 QJsonDocument::fromJson(d.json).object().toVariantMap());
    }
    if (d.topic == QLatin1String("mapDir_response") || d.topic.startsWith(QLatin1String("json_message_with_data_topic_")))
        return server->publishPair(d.topic, d.json, d.data);
    return server->publishJson(d.topic, d.json);
}

bool DocumentStore::publish(const Document &document)
{
    current[document.topic] = document;
    return publishDocument(server, document);
}

bool DocumentStore::republish(const QString &topic)
{
    return current.contains(topic) && publishDocument(server, current.value(topic));
}

} // namespace simfleet
} // namespace zel
