#pragma once

#include "srcs/site/masterdocument.h"

#include <utility>

// What was read of a document with its content key, both worked out where the document was
// read (away from the GUI thread): taking it keys nothing.
template <typename Content>
struct Keyed
{
    Content content{};
    QString key;
};

// A MasterDocument with what was read of the master's last readable document of its kind, as
// `Content` (the goal poses' values, the paths and areas as read), from which its content key
// is worked out by `keyOf` when first asked. Cancel returns to it; nothing else keeps a copy.
template <typename Content>
class MasterCopy : public MasterDocument
{
public:
    using KeyOf = QString (*)(const Content &);

    MasterCopy(Kind kind, KeyOf keyOf)
        : MasterDocument(kind)
        , m_keyOf(keyOf)
    {
    }

    const Content &content() const { return m_content; }

    // A readable document and what was read of it: the console's copy of the master's now. Its
    // key is worked out here only while an edit is open or answers are awaited (a site's
    // thousands of goal poses are not keyed for every document). Whether the caller shows it
    // (Taken).
    Taken take(const QByteArray &document, Content content)
    {
        std::optional<QString> key;
        if (comparesArrivals())
            key = m_keyOf(content);
        m_content = std::move(content);
        return taken(document, std::move(key));
    }
    // The same, with its key worked out already.
    Taken take(const QByteArray &document, Keyed<Content> keyed)
    {
        // Asked for what it settles before what was read is replaced: the key is here anyway.
        comparesArrivals();
        m_content = std::move(keyed.content);
        return taken(document, std::move(keyed.key));
    }

    // Nothing read is left to return to: the master's last document was not a site at all.
    void forget()
    {
        pinBase();
        m_content = Content();
        forgotten();
    }

protected:
    QString readContentKey() const override { return m_keyOf(m_content); }

private:
    const KeyOf m_keyOf;
    Content m_content;
};
