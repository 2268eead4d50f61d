#pragma once

#include "srcs/base/logging.h"

#include <QString>

// The most values one kind of document from a peer may hold, and the count of the documents
// of that kind the JSON reader refused. Every value counts: each entry of a list and each
// member of an object, at any depth (the top-level object or list itself does not). The
// reader counts them while it scans a document and refuses one beyond its limit before the
// toolkit parses it: the parse alone takes about twenty times a document's bytes, and the
// model would make an object of every entry. The reader's other refusals of a document of
// this kind (a repeated key, a key it cannot read alike everywhere, nesting) are logged and
// counted here too.
class ValueLimit
{
public:
    ValueLimit(RepeatedWarning::Category category, const char *document, int values);
    ValueLimit(const ValueLimit &) = delete;
    ValueLimit &operator=(const ValueLimit &) = delete;

    int values() const { return m_values; }

    // Logs the refusal of a document of this kind as a counted warning and returns its
    // reason, "the <document> <fault>" (a fault such as "holds more than 3 values").
    QString refuse(const QString &fault) const;
    // Documents refused so far.
    quint64 refusals() const { return m_refusals.count(); }

private:
    const char *m_document;
    int m_values;
    mutable RepeatedWarning m_refusals;
};
