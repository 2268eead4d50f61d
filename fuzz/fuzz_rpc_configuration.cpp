// Loads arbitrary documents into a registry that already holds an item. A refused document
// must leave it untouched; an accepted one must survive save and load unchanged. The pass over
// the text before the toolkit's reader (XmlScan) is held to that reader: text it lets through
// never shows the reader a tag of more attributes than allowed or a document type, and text the
// reader takes whole within those bounds passes.
#include "rpc/configuration/configuration.h"
#include "rpc/xmlscan.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using zel::rpc::XmlScan;
using zel::rpc::configuration::Configuration;

namespace {

void checkScan(const QByteArray &document)
{
    const QString text = XmlScan::text(document);
    const XmlScan::Finding finding = XmlScan::scan(text);
    QXmlStreamReader reader(text);
    int most = 0;
    bool documentType = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            most = std::max(most, int(reader.attributes().size() + reader.namespaceDeclarations().size()));
        documentType = documentType || token == QXmlStreamReader::DTD;
    }
    const bool within = most <= XmlScan::MaxAttributes && !documentType;
    if (finding == XmlScan::Finding::None && !within)
        __builtin_trap();
    if (finding != XmlScan::Finding::None && within && !reader.hasError())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), int(size));
    checkScan(document);
    Configuration registry;
    registry.addItem(1, "held");
    const QByteArray before = registry.save();
    if (!registry.load(document)) {
        if (registry.save() != before)
            __builtin_trap();
        return 0;
    }
    const QByteArray saved = registry.save();
    Configuration again;
    if (!again.load(saved) || again.save() != saved)
        __builtin_trap();
    return 0;
}
