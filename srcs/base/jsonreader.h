#pragma once

// Lenient readers for the fleet's and the robots' JSON documents: a missing key or a value
// of the wrong kind reads as 0, false or the empty text, never as an error.

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace JsonReader {

// Every JSON text from outside goes through here, never straight to QJsonDocument::fromJson:
// a document that names a key twice in one object is refused, since the toolkit's parser
// loses memory on it. A null document (and the reason in *error) when it does not parse.
QJsonDocument parse(const QByteArray &bytes, QString *error = nullptr);

// The document's top-level object; an empty object (and the reason in *error) when the bytes
// do not parse or hold no object.
QJsonObject parseObject(const QByteArray &bytes, QString *error = nullptr);

// A number within the range of int, cut toward zero; `missing` for an absent value, 0 for
// any other kind or a number out of range.
int toInt(const QVariant &value, int missing = 0);
int toInt(const QJsonValue &value, int missing = 0);
double toDouble(const QVariant &value);
double toDouble(const QJsonValue &value);
bool toBool(const QVariant &value);
bool toBool(const QJsonValue &value);
QString toString(const QVariant &value);
QString toString(const QJsonValue &value);

} // namespace JsonReader
