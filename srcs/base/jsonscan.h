#pragma once

#include "srcs/base/jsonrefusal.h"

#include <QByteArray>
#include <QString>

class ValueLimit;

namespace JsonReader {

// The one pass over a document's bytes that comes before the toolkit's parser: it refuses a
// document that names a key twice in one object, since the toolkit's parser loses memory on
// it; one with a key that the toolkit does not read alike everywhere (holding U+FEFF, half of
// a surrogate pair or U+0000), where it would take two spellings of one key for two keys or
// two keys for one; one nested deeper than the parser allows; and one that holds more values
// than its limit allows, or more entries in the list the limit caps. What it leaves alone, the
// toolkit's parser decides, and that refuses what is not JSON (a key with a broken escape
// among it). The scan's work is a small multiple of the document's bytes whatever its keys.
class JsonScan
{
public:
    // The toolkit's parser refuses a document nested deeper than this ("too deeply nested
    // document"); found by trying it, as it is not part of its interface. The scan refuses the
    // same documents before it keeps anything per level.
    static constexpr int MaxNesting = 1024;

    // Scans `json` against `limit`; the refusal is neither logged nor counted.
    JsonScan(const QByteArray &json, const ValueLimit &limit);

    // Refusal::None where the scan leaves the bytes to the toolkit's parser.
    Refusal refusal() const { return m_refusal; }
    // For a repeated key, the start of the key as the toolkit reads it.
    const QString &repeatedKey() const { return m_repeatedKey; }
    // How often two keys were compared.
    quint64 keyComparisons() const { return m_keyComparisons; }

private:
    void scan(const QByteArray &json, const ValueLimit &limit);
    void refuse(Refusal refusal, quint64 keyComparisons);

    Refusal m_refusal = Refusal::None;
    QString m_repeatedKey;
    quint64 m_keyComparisons = 0;
};

} // namespace JsonReader
