#include "rpc/xmlscan.h"

#include <QTextCodec>

#include <algorithm>

namespace zel {
namespace rpc {

namespace {

using Unit = ushort;

bool startsWith(const Unit *p, const Unit *end, const char *ascii)
{
    for (; *ascii; ++p, ++ascii) {
        if (p == end || *p != Unit(uchar(*ascii)))
            return false;
    }
    return true;
}

// Just past the first `ascii` at or after p; null when there is none.
const Unit *after(const Unit *p, const Unit *end, const char *ascii)
{
    const Unit first = Unit(uchar(ascii[0]));
    for (p = std::find(p, end, first); p != end; p = std::find(p + 1, end, first)) {
        const Unit *q = p;
        const char *a = ascii;
        for (; *a && q != end && *q == Unit(uchar(*a)); ++q, ++a) {
        }
        if (!*a)
            return q;
    }
    return nullptr;
}

} // namespace

QString XmlScan::text(const QByteArray &bytes)
{
    QTextCodec *const utf8 = QTextCodec::codecForMib(106);
    return QTextCodec::codecForUtfText(bytes, utf8)->toUnicode(bytes);
}

XmlScan::Finding XmlScan::scan(const QString &text, int maxAttributes)
{
    const Unit *p = text.utf16();
    const Unit *const end = p + text.size();
    while ((p = std::find(p, end, Unit('<'))) != end) {
        // Each construct ends where the reader ends it: a comment at the first "-->", a CDATA
        // section at the first "]]>", a processing instruction at the first "?>", whatever
        // stands between. (The XML declaration reads values in quotes, but a value with "?>"
        // or "<" in it is one the reader refuses.) Unterminated, the reader refuses the
        // document at its end.
        if (startsWith(p, end, "<!--")) {
            p = after(p + 4, end, "-->");
        } else if (startsWith(p, end, "<![CDATA[")) {
            p = after(p + 9, end, "]]>");
        } else if (startsWith(p, end, "<!DOCTYPE")) {
            return Finding::DocumentType;
        } else if (startsWith(p, end, "<!")) {
            // Nothing else of this form is XML outside a document type declaration.
            return Finding::None;
        } else if (startsWith(p, end, "<?")) {
            p = after(p + 2, end, "?>");
        } else {
            // A tag, up to its ">" outside the quoted values; an unterminated value runs to the
            // end, and a "<" outside them is one the reader refuses, and starts another tag here.
            int equals = 0;
            for (++p; p != end && *p != Unit('>') && *p != Unit('<'); ++p) {
                if (*p == Unit('"') || *p == Unit('\'')) {
                    p = std::find(p + 1, end, *p);
                    if (p == end)
                        return Finding::None;
                } else if (*p == Unit('=') && ++equals > maxAttributes) {
                    return Finding::ManyAttributes;
                }
            }
            if (p != end && *p == Unit('>'))
                ++p;
        }
        if (!p)
            return Finding::None;
    }
    return Finding::None;
}

} // namespace rpc
} // namespace zel
