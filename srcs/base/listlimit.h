#pragma once

#include "srcs/base/logging.h"

#include <QString>

// The most list entries one kind of document from a peer may hold, all its lists together
// (nested lists too), and the count of the documents refused for holding more. The JSON
// reader counts the entries while it scans a document and refuses one beyond its limit
// before the toolkit parses it: the parse alone takes about twenty times a document's bytes,
// and the model would make an object of every entry.
class ListLimit
{
public:
    ListLimit(RepeatedWarning::Category category, const char *document, int entries);
    ListLimit(const ListLimit &) = delete;
    ListLimit &operator=(const ListLimit &) = delete;

    int entries() const { return m_entries; }

    // Logs the refusal of a document of this kind as a counted warning and returns its
    // reason, "the <document> <fault>" (a fault such as "holds more than 3 list entries").
    QString refuse(const QString &fault) const;
    // Documents refused so far.
    quint64 refusals() const { return m_refusals.count(); }

private:
    const char *m_document;
    int m_entries;
    mutable RepeatedWarning m_refusals;
};
