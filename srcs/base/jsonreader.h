#pragma once

// Lenient readers for the fleet's and the robots' JSON documents: a missing key or a value
// of the wrong kind reads as 0, false or the empty text, never as an error.

#include "srcs/base/listlimit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace JsonReader {

// Every JSON text from outside goes through here, never straight to QJsonDocument::fromJson:
// a document that names a key twice in one object is refused, since the toolkit's parser
// loses memory on it, and so is one whose lists hold more entries together than `limit`
// allows (one of srcs/base/documentlimits.h), before the toolkit parses it; that refusal is
// counted in the limit's warning, and *beyondLimit tells it from the others. A null document
// (and the reason in *error) when it does not parse or is refused.
QJsonDocument parse(const QByteArray &bytes, QString *error, const ListLimit &limit, bool *beyondLimit = nullptr);

// The document's top-level object; an empty object (and the reason in *error) when the bytes
// do not parse, are refused or hold no object.
QJsonObject parseObject(const QByteArray &bytes, QString *error, const ListLimit &limit,
                        bool *beyondLimit = nullptr);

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
