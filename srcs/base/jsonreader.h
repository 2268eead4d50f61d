#pragma once

// Lenient readers for the fleet's and the robots' JSON documents: a missing key or a value
// of the wrong kind reads as 0, false or the empty text, never as an error.

#include "srcs/base/valuelimit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace JsonReader {

// Why a document was not taken.
enum class Refusal {
    None,
    DoesNotParse, // the toolkit's parser refuses it, or an object was asked for and it is none
    RepeatedKey, // an object names a key twice
    ByteOrderMark, // a key holds U+FEFF
    LoneSurrogate, // a key holds half of a surrogate pair
    NullCharacter, // a key holds U+0000
    TooDeep, // nested deeper than the toolkit's parser allows
    BeyondLimit, // more than its kind of document may hold
};

// What became of one document: the document, or why it was refused.
class Result
{
public:
    Result() = default;
    Result(const QJsonDocument &document, quint64 keyComparisons);
    Result(Refusal refusal, const QString &reason, quint64 keyComparisons);

    bool isValid() const { return m_refusal == Refusal::None; }
    Refusal refusal() const { return m_refusal; }
    // Refused by the toolkit's parser: the reader logs the reason as it logs its other faults.
    // Every other refusal is the reader's own, and the document's limit has logged it.
    bool doesNotParse() const { return m_refusal == Refusal::DoesNotParse; }
    // Empty for a valid document.
    const QString &reason() const { return m_reason; }
    // Null when refused.
    const QJsonDocument &document() const { return m_document; }
    // The top-level object; empty when refused or when the document is a list.
    QJsonObject object() const { return m_document.object(); }
    // How often the scan for repeated keys compared two keys.
    quint64 keyComparisons() const { return m_keyComparisons; }

private:
    QJsonDocument m_document;
    Refusal m_refusal = Refusal::DoesNotParse;
    QString m_reason;
    quint64 m_keyComparisons = 0;
};

// Every JSON text from outside goes through here, never straight to QJsonDocument::fromJson.
// Before the toolkit parses it, a scan refuses a document that names a key twice in one
// object, since the toolkit's parser loses memory on it; one with a key that the toolkit
// does not read alike everywhere (holding U+FEFF, half of a surrogate pair or U+0000), where
// it would take two spellings of one key for two keys or two keys for one; one nested deeper
// than the parser allows; and one that holds more values than `limit` allows (one of
// srcs/base/documentlimits.h). Those refusals are counted and logged by the limit. The scan's work is a small multiple of the document's bytes whatever its keys:
// an object's keys are sorted by what the toolkit decodes of them, without a decoded copy,
// and compared with their neighbours.
Result parse(const QByteArray &bytes, const ValueLimit &limit);

// As parse, but a document that is not an object does not parse either.
Result parseObject(const QByteArray &bytes, const ValueLimit &limit);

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
