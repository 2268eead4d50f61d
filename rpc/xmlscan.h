#pragma once

#include <QByteArray>
#include <QString>

namespace zel {
namespace rpc {

// One pass over an XML document from a peer, before the toolkit's reader sees it, for what that
// reader pays for before it could refuse it:
// - a start tag of many attributes: the reader compares each attribute of a tag with all those
//   before it, so one tag of 40 000 attributes held it for seconds, and of 200 000 for minutes;
// - a document type declaration, which the readers refuse: the reader takes in the whole
//   declaration first, and the attribute lists declared in it cost it the same.
// The pass costs time in proportion to the text: it looks only at what opens and closes tags,
// comments, CDATA sections, processing instructions and quoted values, and counts the equals
// signs of each tag outside its values (every attribute has one). Where the text could not be
// read as XML on from some point, the reader stops there with an error of its own, and so does
// the pass.
class XmlScan
{
public:
    enum class Finding {
        None,
        ManyAttributes, // a tag of more than the attributes allowed
        DocumentType, // a document type declaration
    };

    // The attributes one tag may hold: the bus's configuration writes six at most, the
    // path-network document three.
    static constexpr int MaxAttributes = 64;

    // The document's text, as the readers parse it: UTF-8, or UTF-16 or UTF-32 when a byte-order
    // mark says so. The reader is given this text, not the bytes, so that it reads what the pass
    // read: from bytes it would follow an encoding that the document declares, which the pass
    // does not, and it decodes all bytes read so far again at each such declaration.
    static QString text(const QByteArray &bytes);

    // What the text holds first of the findings, or None.
    static Finding scan(const QString &text, int maxAttributes = MaxAttributes);
};

} // namespace rpc
} // namespace zel
