#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>

class QXmlStreamWriter;

// The path-network document, which carries the paths and the navigation areas together:
//
//   <root>
//    <paths>
//     <path id="1" direction="1" width="1"><nodes><node id="1"><x>..</x><y>..</y></node>..</nodes></path>
//    </paths>
//    <areas>
//     <area id="0"><point x=".." y=".."/>..<pose id=".."/>..</area>
//    </areas>
//   </root>
//
// Read as the fleet master writes it: every "path" and every "area" wherever it stands, in
// document order. The text comes from a peer, so a document type declaration (and with it
// any entity of its own) is refused before anything of it is expanded.
namespace PathNetworkDocument {

struct PathRecord
{
    int id = -1;
    int direction = 1;
    double width = 1.0; // NaN when not a number
    QVector<QPointF> nodes;
};

struct AreaRecord
{
    QVector<QPointF> points;
};

struct Content
{
    QVector<PathRecord> paths;
    QVector<AreaRecord> areas;
};

// Why a document was not read.
enum class Fault {
    None,
    NotWellFormed, // not well-formed XML, or a document type declared
    BeyondCap, // well-formed so far, but more paths, nodes, areas or corners than it may hold
};

// False, with the reason (and the fault, when asked), for text that is not well-formed XML,
// declares a document type, or holds more than DocumentLimits allows of paths, nodes, areas
// or corners of one area. Reading stops at the first fault.
bool read(const QByteArray &bytes, Content *content, QString *error, Fault *fault = nullptr);

// One document for the readers of its parts: the paths and the areas come in the same bytes,
// and parsing a large document costs the GUI thread noticeable time, so it is parsed once, when
// the first reader asks, and the readers share the result.
class Reading
{
public:
    explicit Reading(const QByteArray &bytes) : m_bytes(bytes) {}
    const QByteArray &bytes() const { return m_bytes; }
    // The content, or null with the reason in *error. Each reader may move out the part it
    // reads (the paths, the areas); no other reader reads that part.
    Content *content(QString *error);
    // Why content() gave none; None before it was asked, and when it gave the content.
    Fault fault() const { return m_fault; }

private:
    QByteArray m_bytes;
    bool m_parsed = false;
    bool m_valid = false;
    Fault m_fault = Fault::None;
    QString m_error;
    Content m_content;
};

// A writer set up for the document's form: UTF-8, one blank per level, no declaration.
// finish() gives the bytes.
class Writer
{
public:
    Writer();
    ~Writer();
    QXmlStreamWriter &xml();
    QByteArray finish();

private:
    // Written as text and encoded once: the writer encodes each piece it writes into bytes
    // on its own, which costs more than the writing at thousands of nodes.
    QString m_text;
    QXmlStreamWriter *m_writer;
};

// A number as the document writes it: exactly C's %g, whatever the locale.
QString number(double value);

} // namespace PathNetworkDocument
