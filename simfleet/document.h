#pragma once

#include "simfleet/simserver.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace zel {
namespace simfleet {

// A document as a peer publishes it: its topic (short name), its JSON or XML text (the image
// file of a map or camera topic) and the byte part of a JSON-with-data topic. A laser scan
// ("scan0") carries its parameters as the JSON text and its ranges as native floats in the
// byte part.
struct Document
{
    QString topic;
    QByteArray json;
    QByteArray data;
    MapGeometry geometry; // map topics; a camera frame's width and height
};

// JSON text as the fleet's documents carry it: compact, UTF-8.
QByteArray compactJson(const QJsonObject &object);
// The form of most fleet documents: {"DATA": [...]}.
QJsonObject dataObject(const QJsonArray &entries);

// A request of the console's (a map command, a log request): one small JSON object. False,
// and the reason in *error, when it does not parse or is longer than any the console sends;
// such a one is not parsed at all, as the toolkit's parser takes about twenty times the bytes
// of a long list.
bool readRequest(const QByteArray &json, QJsonObject *request, QString *error);

// Publishes a document on the topic's record type.
bool publishDocument(SimServer *server, const Document &document);

// The documents a peer has published last, by topic, and their publication.
class DocumentStore
{
public:
    explicit DocumentStore(SimServer *server) : server(server) {}

    // The document becomes the current one of its topic.
    bool publish(const Document &document);
    // False when the topic has no current document.
    bool republish(const QString &topic);
    Document document(const QString &topic) const { return current.value(topic); }
    bool contains(const QString &topic) const { return current.contains(topic); }

private:
    SimServer *server;
    QMap<QString, Document> current;
};

} // namespace simfleet
} // namespace zel

Q_DECLARE_METATYPE(zel::simfleet::Document)
