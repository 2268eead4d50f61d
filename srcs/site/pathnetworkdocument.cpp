#include "srcs/site/pathnetworkdocument.h"

#include <utility>

#include "srcs/base/documentlimits.h"
#include "srcs/base/logging.h"
#include "srcs/base/numberformat.h"

#include "rpc/xmlscan.h"

#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace PathNetworkDocument {

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// Text that is not a finite number reads as NaN, for the callers to give their default.
double toNumber(const QStringRef &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : NotANumber;
}

double toCoordinate(const QStringRef &text)
{
    const double value = toNumber(text);
    return std::isnan(value) ? 0.0 : value;
}

// An attribute's text, or the default when the element lacks it.
QStringRef attribute(const QXmlStreamAttributes &attributes, QLatin1String name, const QString &fallback)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == name)
            return a.value();
    }
    return QStringRef(&fallback);
}

enum class Role { Other, Path, Nodes, Node, X, Y, Area };

// A coordinate is a number of a few dozen characters. Text beyond this, leading and trailing
// blanks aside, is not a number the fleet master writes; it reads 0 and is not collected, so
// a document of nested coordinates, each with some text, costs memory and time in proportion
// to its bytes rather than to its nesting times its text.
constexpr int MaxCoordinateText = 1024;

// The text of the open "x" and "y" elements. An element's text, its descendants' included,
// is the run of the document's text from its start to its end, so every open coordinate is a
// range of one shared buffer, and a fragment is appended once, however deep the nesting.
class CoordinateText
{
public:
    // A coordinate opens at the current end of the text.
    void open()
    {
        m_open << Open{-1};
    }

    // The closing coordinate's number: 0 for text beyond the limit or not a number.
    double close()
    {
        const Open c = m_open.takeLast();
        double value = 0.0;
        if (!overflowed(c) && c.firstNonBlank >= 0)
            value = toCoordinate(QStringRef(&m_text, c.firstNonBlank, m_lastNonBlankEnd - c.firstNonBlank));
        if (m_open.isEmpty()) {
            m_text.clear();
            m_lastNonBlankEnd = 0;
        }
        return value;
    }

    void append(const QStringRef &fragment)
    {
        // The innermost coordinate began last; when it is past the limit, so are all outer ones.
        if (m_open.isEmpty() || overflowed(m_open.last()))
            return;
        int first = -1;
        int last = -1;
        for (int i = 0; i < fragment.size(); ++i) {
            if (!fragment.at(i).isSpace()) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        const int base = m_text.size();
        m_text += fragment;
        if (first < 0)
            return;
        m_lastNonBlankEnd = base + last + 1;
        // The coordinates that have seen only blanks so far are the innermost ones; each is set once.
        for (int i = m_open.size() - 1; i >= 0 && m_open[i].firstNonBlank < 0; --i)
            m_open[i].firstNonBlank = base + first;
    }

private:
    struct Open
    {
        int firstNonBlank; // -1 while only blanks came
    };

    bool overflowed(const Open &c) const
    {
        return c.firstNonBlank >= 0 && m_lastNonBlankEnd - c.firstNonBlank > MaxCoordinateText;
    }

    QString m_text;
    int m_lastNonBlankEnd = 0; // within m_text, just after its last character that is not a blank
    QVector<Open> m_open;
};

struct Frame
{
    Role role = Role::Other;
    int item = -1;       // the path or area this element belongs to
    int node = -1;       // the node of a Node, X or Y element
    int children = 0;    // children that count: elements, comments, instructions, text
    bool hasX = false;   // a Node's first "x" and "y" are its coordinates
    bool hasY = false;
};

} // namespace

Content *Reading::content(QString *error)
{
    if (!m_parsed) {
        m_parsed = true;
        // A large document takes tens of milliseconds: the log says each time.
        qCDebug(lcPathNetwork) << "path-network document parsed:" << m_bytes.size() << "bytes";
        m_valid = read(m_bytes, &m_content, &m_error, &m_fault);
    }
    if (!m_valid) {
        *error = m_error;
        return nullptr;
    }
    return &m_content;
}

bool read(const QByteArray &bytes, Content *content, QString *error, Fault *fault)
{
    const auto refuse = [error, fault](Fault why, const QString &reason) {
        *error = reason;
        if (fault)
            *fault = why;
        return false;
    };
    const auto beyond = [&refuse](int cap, const char *entries) {
        return refuse(Fault::BeyondCap, QStringLiteral("the path-network document holds more than %1 %2")
                                            .arg(cap)
                                            .arg(QLatin1String(entries)));
    };
    static const QString MinusOne = QStringLiteral("-1");
    static const QString One = QStringLiteral("1");
    static const QString OnePointZero = QStringLiteral("1.0");
    static const QString Empty;

    const QString text = zel::rpc::XmlScan::text(bytes);
    switch (zel::rpc::XmlScan::scan(text)) {
    case zel::rpc::XmlScan::Finding::DocumentType:
        return refuse(Fault::NotWellFormed, QStringLiteral("a document type declaration is refused"));
    case zel::rpc::XmlScan::Finding::ManyAttributes:
        return refuse(Fault::BeyondCap, QStringLiteral("the path-network document holds a tag of more than %1 attributes")
                                            .arg(zel::rpc::XmlScan::MaxAttributes));
    case zel::rpc::XmlScan::Finding::None:
        break;
    }

    Content read;
    QXmlStreamReader r(text);
    r.setNamespaceProcessing(false);
    QVector<Frame> stack;
    CoordinateText coordinates;
    int nodes = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            Frame frame;
            const QStringRef name = r.qualifiedName();
            Frame *parent = stack.isEmpty() ? nullptr : &stack.last();
            const Role parentRole = parent ? parent->role : Role::Other;
            if (name == QLatin1String("path")) {
                if (read.paths.size() >= DocumentLimits::MaxNetworkPaths)
                    return beyond(DocumentLimits::MaxNetworkPaths, "paths");
                const QXmlStreamAttributes a = r.attributes();
                PathRecord path;
                path.id = attribute(a, QLatin1String("id"), MinusOne).toInt();
                path.direction = attribute(a, QLatin1String("direction"), One).toInt();
                path.width = toNumber(attribute(a, QLatin1String("width"), OnePointZero));
                frame.role = Role::Path;
                frame.item = read.paths.size();
                read.paths << path;
            } else if (name == QLatin1String("area")) {
                if (read.areas.size() >= DocumentLimits::MaxNavAreas)
                    return beyond(DocumentLimits::MaxNavAreas, "navigation areas");
                frame.role = Role::Area;
                frame.item = read.areas.size();
                read.areas << AreaRecord();
            } else if (parentRole == Role::Path && parent->children == 0 && name == QLatin1String("nodes")) {
                frame.role = Role::Nodes;
                frame.item = parent->item;
            } else if (parentRole == Role::Nodes && name == QLatin1String("node")) {
                // Nodes of paths that a later path of the same id replaces count as well: they
                // were read.
                if (++nodes > DocumentLimits::MaxNetworkNodes)
                    return beyond(DocumentLimits::MaxNetworkNodes, "path nodes");
                frame.role = Role::Node;
                frame.item = parent->item;
                frame.node = read.paths[frame.item].nodes.size();
                read.paths[frame.item].nodes << QPointF();
            } else if (parentRole == Role::Node && name == QLatin1String("x") && !parent->hasX) {
                parent->hasX = true;
                frame.role = Role::X;
            } else if (parentRole == Role::Node && name == QLatin1String("y") && !parent->hasY) {
                parent->hasY = true;
                frame.role = Role::Y;
            } else if (parentRole == Role::Area && name == QLatin1String("point")) {
                if (read.areas[parent->item].points.size() >= DocumentLimits::MaxNavAreaCorners)
                    return beyond(DocumentLimits::MaxNavAreaCorners, "corners in one navigation area");
                const QXmlStreamAttributes a = r.attributes();
                read.areas[parent->item].points << QPointF(toCoordinate(attribute(a, QLatin1String("x"), Empty)),
                                                           toCoordinate(attribute(a, QLatin1String("y"), Empty)));
            }
            if (frame.role == Role::X || frame.role == Role::Y) {
                frame.item = parent->item;
                frame.node = parent->node;
                coordinates.open();
            }
            if (parent)
                ++parent->children;
            stack << frame;
            break;
        }
        case QXmlStreamReader::EndElement: {
            const Frame &frame = stack.last();
            if (frame.role == Role::X || frame.role == Role::Y) {
                QPointF &node = read.paths[frame.item].nodes[frame.node];
                const double value = coordinates.close();
                frame.role == Role::X ? node.setX(value) : node.setY(value);
            }
            stack.removeLast();
            break;
        }
        case QXmlStreamReader::Characters:
            if (stack.isEmpty())
                break;
            // The parser drops text of blanks only between elements, as the fleet master's
            // documents have them; other text counts as a child.
            if (!r.isWhitespace() || r.isCDATA())
                ++stack.last().children;
            coordinates.append(r.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (!stack.isEmpty())
                ++stack.last().children;
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        return refuse(Fault::NotWellFormed, QStringLiteral("line %1, column %2: %3")
                                                .arg(r.lineNumber())
                                                .arg(r.columnNumber())
                                                .arg(r.errorString()));
    *content = std::move(read);
    if (fault)
        *fault = Fault::None;
    return true;
}

void Writer::openTag(const char *name)
{
    if (!finishStart(false))
        indent(m_open.size());
    m_bytes += '<';
    m_bytes += name;
    m_open << name;
    m_inStart = m_lastWasStart = true;
}

void Writer::start(const char *name)
{
    openTag(name);
    m_inEmpty = false;
}

void Writer::empty(const char *name)
{
    openTag(name);
    m_inEmpty = true;
}

bool Writer::finishStart(bool contents)
{
    const bool hadSomethingWritten = m_wroteSomething;
    m_wroteSomething = contents;
    if (!m_inStart)
        return hadSomethingWritten;
    if (m_inEmpty) {
        m_bytes += "/>";
        m_open.removeLast();
        m_lastWasStart = false;
    } else {
        m_bytes += '>';
    }
    m_inStart = m_inEmpty = false;
    return hadSomethingWritten;
}

void Writer::indent(int level)
{
    // Each element on a line of its own; the document begins with the first.
    if (!m_bytes.isEmpty())
        m_bytes += '\n';
    m_bytes.append(level, ' ');
}

void Writer::attribute(const char *name, int value)
{
    m_bytes += ' ';
    m_bytes += name;
    m_bytes += "=\"";
    m_bytes += QByteArray::number(value);
    m_bytes += '"';
}

void Writer::attribute(const char *name, double value)
{
    m_bytes += ' ';
    m_bytes += name;
    m_bytes += "=\"";
    appendCReal(m_bytes, value);
    m_bytes += '"';
}

void Writer::text(const char *name, double value)
{
    start(name);
    finishStart(true);
    appendCReal(m_bytes, value);
    end();
}

void Writer::end()
{
    if (m_open.isEmpty())
        return;
    // Nothing written since the start tag: closed as an empty one.
    if (m_inStart && !m_inEmpty) {
        m_bytes += "/>";
        m_lastWasStart = m_inStart = false;
        m_open.removeLast();
        return;
    }
    if (!finishStart(false) && !m_lastWasStart)
        indent(m_open.size() - 1);
    if (m_open.isEmpty())
        return;
    m_lastWasStart = false;
    m_bytes += "</";
    m_bytes += m_open.takeLast();
    m_bytes += '>';
}

QByteArray Writer::finish()
{
    finishStart(false);
    if (!m_bytes.endsWith('\n'))
        m_bytes += '\n';
    return std::exchange(m_bytes, QByteArray());
}

QString number(double value)
{
    return formatCReal(value);
}

} // namespace PathNetworkDocument
