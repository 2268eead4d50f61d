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
    // Whether the document was refused, for whatever reason; every reader asks this alone.
    // A refusal of the toolkit's parser, which no limit has logged, is handed to `log` with
    // its reason, for the reader to write as it writes its other faults.
    template<typename Log>
    bool refused(Log &&log) const
    {
        if (doesNotParse())
            log(m_reason);
        return !isValid();
    }
    // As above, the parser's refusal written in `category` at `level`: `what`, the reason,
    // and an excerpt of `document` when one is given.
    bool refused(RepeatedWarning::Category category, QtMsgType level, const QString &what,
                 const QByteArray &document = QByteArray()) const;
    // Empty for a valid document; for a refused one, what the log says of it.
    const QString &reason() const { return m_reason; }
    // Null when refused, or once released.
    const QJsonDocument &document() const { return m_document; }
    // Lets the document go once its reader has taken what it needs; the result stays valid.
    void releaseDocument() { m_document = QJsonDocument(); }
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
// Before the toolkit parses it, a scan (JsonScan, srcs/base/jsonscan.h) refuses a document
// that names a key twice in one object, since the toolkit's parser loses memory on it; one
// with a key that the toolkit does not read alike everywhere (holding U+FEFF, half of a
// surrogate pair or U+0000); one nested deeper than the parser allows; and one that holds
// more values than `limit` allows (one of srcs/base/documentlimits.h), or more entries in the
// list the limit caps. Those refusals are counted and logged by the limit.
Result parse(const QByteArray &bytes, const ValueLimit &limit);

// As parse, but a document that is not an object does not parse either.
Result parseObject(const QByteArray &bytes, const ValueLimit &limit);

// A document read by parseObject where it is not applied (off the GUI thread): what `take`
// took of its object, or the refusal, kept for the applying thread to log and tell. The
// parsed document itself is let go as soon as it is taken from.
template<typename Values>
struct Reading
{
    Result result;
    Values values{};
};

template<typename Values, typename Take>
Reading<Values> readObject(const QByteArray &bytes, const ValueLimit &limit, Take &&take)
{
    Reading<Values> reading{parseObject(bytes, limit)};
    if (reading.result.isValid()) {
        reading.values = take(reading.result.document().object());
        reading.result.releaseDocument();
    }
    return reading;
}

// The scan of parse alone, for measuring it: what it refuses the bytes for (Refusal::None
// where it leaves them to the toolkit's parser), neither logged nor counted.
Refusal scanOnly(const QByteArray &bytes, const ValueLimit &limit);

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
