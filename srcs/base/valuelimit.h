#pragma once

#include "srcs/base/jsonrefusal.h"
#include "srcs/base/logging.h"

#include <QString>

#include <array>
#include <limits>

// The most values one kind of document from a peer may hold, and the count of the documents
// of that kind the JSON reader refused. Every value counts: each entry of a list and each
// member of an object, at any depth (the top-level object or list itself does not). The
// reader counts them while it scans a document and refuses one beyond its limit before the
// toolkit parses it: the parse alone takes about twenty times a document's bytes, and the
// model would make an object of every entry. A kind of which the scene makes an item per
// entry also caps the entries of that list, apart from the values: a value limit that lets
// through enough real entries would let through several times as many small ones. The
// reader's other refusals of a document of this kind (a repeated key, a key it cannot read
// alike everywhere, nesting) are logged and counted here too, each kind of fault on its own,
// so that one fault repeated does not hide the first of another.
class ValueLimit
{
public:
    // The list whose entries are capped: the top-level member `list` (such as "DATA"), of at
    // most `entries` entries, each called `entryName` in a refusal ("goal poses").
    struct EntryCap
    {
        const char *list;
        int entries;
        const char *entryName;
    };

    ValueLimit(RepeatedWarning::Category category, const char *document, int values);
    ValueLimit(RepeatedWarning::Category category, const char *document, int values, const EntryCap &cap);
    ValueLimit(const ValueLimit &) = delete;
    ValueLimit &operator=(const ValueLimit &) = delete;

    int values() const { return m_values; }
    // The top-level member whose list is capped; nullptr for none.
    const char *cappedList() const { return m_cap.list; }
    // The most entries of that list; the largest int when none is capped.
    int entries() const { return m_cap.entries; }
    const char *entryName() const { return m_cap.entryName; }

    // Logs the refusal of a document of this kind as a warning counted with the others of
    // its kind of fault, and returns its reason, "the <document> <fault>" (a fault such as
    // "holds more than 3 values").
    QString refuse(JsonReader::Refusal refusal, const QString &fault) const;
    // Documents refused so far, for any fault.
    quint64 refusals() const;
    // Documents refused so far for one kind of fault.
    quint64 refusals(JsonReader::Refusal refusal) const;

private:
    const char *m_document;
    int m_values;
    EntryCap m_cap{nullptr, std::numeric_limits<int>::max(), nullptr};
    // One count for each kind of refusal, indexed by it (none for a document taken or one
    // the toolkit refused, which its reader logs).
    mutable std::array<RepeatedWarning, JsonReader::RefusalKinds> m_refusals;
};
