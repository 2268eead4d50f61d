#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>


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
// and parsing a large document costs tens of milliseconds, so it is parsed once, when first
// asked (the fleet master's off the GUI thread, by the fleet controller's DocumentReader), and the readers share the
// result.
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

// Writes the document's form: UTF-8, no declaration, each element on a line of its own indented
// one blank a level, an element with text only on one line, an element without content closed
// as "<name/>" (the form the toolkit's XML writer gives with an indent of one). Written straight
// into bytes: a network at the caps is some 100 000 elements and attributes, which the toolkit's
// writer, encoding each piece on its own, takes tens of milliseconds for. Names are the
// document's own and its values numbers, which need no escaping. finish() gives the bytes.
class Writer
{
public:
    // Room for a document of about this many bytes, asked for before the first element: one
    // grown from nothing copies itself at each doubling.
    void reserve(int bytes) { m_bytes.reserve(bytes); }
    void start(const char *name);
    // An element with neither text nor children, whose attributes follow.
    void empty(const char *name);
    void attribute(const char *name, int value);
    // As number() writes it.
    void attribute(const char *name, double value);
    // <name>value</name>, the value as number() writes it.
    void text(const char *name, double value);
    void end();
    QByteArray finish();

private:
    void openTag(const char *name);
    // Closes a start tag still open; true where the element had content written already.
    bool finishStart(bool contents);
    void indent(int level);

    QByteArray m_bytes;
    QVector<const char *> m_open;
    bool m_inStart = false;
    bool m_inEmpty = false;
    bool m_wroteSomething = false;
    bool m_lastWasStart = false;
};

// A number as the document writes it: exactly C's %g, whatever the locale.
QString number(double value);

} // namespace PathNetworkDocument
