// Draws the console's built-in pictures at build time, so that no binary artwork lives in the
// repository: ambrix-imagegen <output folder> <font file> [<name>...] writes each named picture
// (every picture when none is named) as <name>.png into the folder. A robot's disc is named
// by its colour: robotdisc_<colour name>, and so is a path-status point: statusnode_<colour
// name>, a path node of the editor: pathnode_<colour name>, and a corner of a navigation area:
// areacorner_<colour name>, and a segment's band: pathband_<colour name>.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

QFont labelFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

// The map frame at 5 cm per pixel, shown until the first site map arrives: the origin in the
// middle, both axes with arrows, and the square of +-10 m with its corners labelled.
QImage defaultMap(const QString &family)
{
    const int size = 1000;
    const int metre = 20; // pixels at 5 cm per pixel
    const QPointF origin(size / 2.0, size / 2.0);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont(family, 18));

    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    const QRectF square(origin - QPointF(10 * metre, 10 * metre), QSizeF(20 * metre, 20 * metre));
    painter.drawRect(square);
    const struct
    {
        QPointF corner;
        const char *label;
        Qt::Alignment alignment;
    } corners[] = {
        {square.topLeft(), "(-10,10)", Qt::AlignRight | Qt::AlignBottom},
        {square.topRight(), "(10,10)", Qt::AlignLeft | Qt::AlignBottom},
        {square.bottomLeft(), "(-10,-10)", Qt::AlignRight | Qt::AlignTop},
        {square.bottomRight(), "(10,-10)", Qt::AlignLeft | Qt::AlignTop},
    };
    painter.setPen(Qt::black);
    for (const auto &c : corners) {
        painter.setBrush(Qt::black);
        painter.drawEllipse(c.corner, 4, 4);
        QRectF box(c.corner, QSizeF(0, 0));
        box.adjust(-120, -40, 120, 40);
        box.translate(c.alignment & Qt::AlignRight ? -126 : 126, c.alignment & Qt::AlignBottom ? -44 : 44);
        painter.drawText(box, int(c.alignment), QString::fromLatin1(c.label));
    }

    // Axes: x to the right in red, y upwards in green, as maps are drawn.
    const auto arrow = [&](const QColor &colour, QPointF tip, QPointF back, QPointF side, const QString &name) {
        painter.setPen(QPen(colour, 3));
        painter.setBrush(colour);
        painter.drawLine(origin, tip);
        painter.drawPolygon(QPolygonF({tip, tip - back + side, tip - back - side}));
        painter.drawText(QRectF(tip + back * 0.5 - QPointF(20, 40), QSizeF(40, 30)), Qt::AlignCenter, name);
    };
    arrow(QColor(0xc0, 0, 0), origin + QPointF(14 * metre, 0), QPointF(16, 0), QPointF(0, 8), QStringLiteral("x"));
    arrow(QColor(0, 0x90, 0), origin - QPointF(0, 14 * metre), QPointF(0, -16), QPointF(8, 0), QStringLiteral("y"));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawEllipse(origin, 5, 5);
    painter.drawText(QRectF(origin + QPointF(8, 6), QSizeF(100, 30)), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("(0,0)"));

    painter.setFont(labelFont(family, 24));
    painter.drawText(QRectF(0, size - 60, size - 20, 40), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("5cm/Pixel"));
    return image;
}

// Shown in place of a robot's camera image while there is none.
QImage noCameraImage(const QString &family)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x4e, 0xa8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    painter.setFont(labelFont(family, 24));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("No image available"));
    return image;
}

// Every other picture is drawn in units: the frame is 100 units wide and as many units high as
// its shape asks, so one glyph serves a 25-pixel list icon and a 400-pixel button alike.
constexpr qreal Units = 100;

const QColor Ink(Qt::white); // tool icons sit on black buttons
const QColor Accent(0x90, 0xee, 0x90);
const QColor Go(0x2e, 0x7d, 0x32);
const QColor Stop(0xd3, 0x2f, 0x2f);
const QColor Marker(0x1e, 0x88, 0xe5); // goal poses and the pose manipulator
const QColor PathMark(0x0d, 0x47, 0xa1);
const QColor Metal(0x54, 0x6e, 0x7a);
const QColor Dark(0x26, 0x32, 0x38);

using Draw = std::function<void(QPainter &)>;
using FrameDraw = std::function<void(QPainter &, int frame)>;
using Generator = std::function<QImage(const QString &family)>;

void stroke(QPainter &p, const QColor &colour = Ink, qreal width = 6, Qt::PenStyle style = Qt::SolidLine)
{
    p.setPen(QPen(colour, width, style, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void fill(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
}

void text(QPainter &p, const QRectF &box, const QString &s, int size, const QColor &colour, bool bold = true)
{
    QFont font = p.font();
    font.setPixelSize(size);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, s);
}

// A line with an open arrow head at `to`.
void arrow(QPainter &p, QPointF from, QPointF to, qreal head = 12)
{
    p.drawLine(from, to);
    QLineF wing(to, from);
    const qreal back = wing.angle();
    wing.setLength(head);
    for (const qreal turn : {35.0, -35.0}) {
        wing.setAngle(back + turn);
        p.drawLine(wing);
    }
}

void dot(QPainter &p, QPointF centre, qreal radius, const QColor &colour = Ink)
{
    fill(p, colour);
    p.drawEllipse(centre, radius, radius);
}

// Corner marks of tool icons that add, shrink or remove what the icon shows.
enum class Badge { None, Plus, Minus, Cross };

void badge(QPainter &p, Badge kind)
{
    if (kind == Badge::None)
        return;
    const QPointF c(76, 76);
    dot(p, c, 18, kind == Badge::Plus ? Go : Stop);
    stroke(p, Ink, 5);
    if (kind == Badge::Cross) {
        p.drawLine(c + QPointF(-7, -7), c + QPointF(7, 7));
        p.drawLine(c + QPointF(-7, 7), c + QPointF(7, -7));
        return;
    }
    p.drawLine(c - QPointF(9, 0), c + QPointF(9, 0));
    if (kind == Badge::Plus)
        p.drawLine(c - QPointF(0, 9), c + QPointF(0, 9));
}

// Glyphs the tool icons share.

void pathGlyph(QPainter &p)
{
    const QPolygonF nodes({{15, 72}, {42, 30}, {78, 48}});
    stroke(p);
    p.drawPolyline(nodes);
    for (const QPointF &n : nodes)
        dot(p, n, 8);
}

// A place and its heading, which points right as a heading of 0 does on the map.
void poseGlyph(QPainter &p, QPointF centre, qreal radius)
{
    stroke(p);
    p.drawEllipse(centre, radius, radius);
    arrow(p, centre, centre + QPointF(radius * 1.7, 0), radius * 0.6);
}

void robotGlyph(QPainter &p, QPointF centre, qreal radius)
{
    dot(p, centre, radius);
    stroke(p, Dark, radius / 4);
    arrow(p, centre - QPointF(radius * 0.5, 0), centre + QPointF(radius * 0.6, 0), radius * 0.45);
}

void stationGlyph(QPainter &p, const QRectF &box)
{
    stroke(p, Ink, 5);
    p.drawRect(box);
    for (int i = 1; i < 4; ++i) {
        const qreal x = box.left() + box.width() * i / 4;
        p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
    }
}

void pencilGlyph(QPainter &p, QPointF tip, qreal length)
{
    p.save();
    p.translate(tip);
    p.rotate(-45);
    stroke(p, Ink, 4);
    p.setBrush(Dark);
    p.drawPolygon(QPolygonF({{0, 0}, {14, -7}, {length, -7}, {length, 7}, {14, 7}}));
    dot(p, QPointF(3, 0), 3);
    p.restore();
}

void magnifierGlyph(QPainter &p)
{
    stroke(p, Ink, 7);
    p.drawEllipse(QPointF(42, 42), 24, 24);
    stroke(p, Ink, 13);
    p.drawLine(QPointF(61, 61), QPointF(84, 84));
}

void moveArrows(QPainter &p, QPointF centre, qreal inner, qreal reach)
{
    for (const QPointF &d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        arrow(p, centre + d * inner, centre + d * reach, (reach - inner) * 0.5);
}

// Three rows, each with a check box (jobs) or a disc (robots) in front.
void listGlyph(QPainter &p, bool boxes)
{
    for (const qreal y : {26.0, 50.0, 74.0}) {
        stroke(p, Ink, 5);
        if (boxes)
            p.drawRect(QRectF(14, y - 7, 14, 14));
        else
            dot(p, QPointF(21, y), 8);
        stroke(p, Ink, 7);
        p.drawLine(QPointF(38, y), QPointF(86, y));
    }
}

// The expander of a list entry: a box for jobs, a disc for robots.
void expanderGlyph(QPainter &p, bool robot, bool expand)
{
    stroke(p, Ink, 6);
    if (robot)
        p.drawEllipse(QPointF(50, 50), 36, 36);
    else
        p.drawRoundedRect(QRectF(16, 16, 68, 68), 10, 10);
    stroke(p, Ink, 9);
    p.drawLine(QPointF(32, 50), QPointF(68, 50));
    if (expand)
        p.drawLine(QPointF(50, 32), QPointF(50, 68));
}

// The round buttons that end a mode: a green tick or a red cross on a disc.
void signDisc(QPainter &p, bool accept)
{
    dot(p, QPointF(50, 50), 46, accept ? Go : Stop);
    stroke(p, Ink, 4);
    p.drawEllipse(QPointF(50, 50), 46, 46);
    stroke(p, Ink, 12);
    if (accept) {
        p.drawPolyline(QPolygonF({{27, 52}, {43, 68}, {74, 34}}));
    } else {
        p.drawLine(QPointF(32, 32), QPointF(68, 68));
        p.drawLine(QPointF(32, 68), QPointF(68, 32));
    }
}

// A robot's timeliness: a clock with a rim in the colour of its state.
void clockGlyph(QPainter &p, const QColor &rim)
{
    dot(p, QPointF(50, 50), 42, Ink);
    stroke(p, rim, 9);
    p.drawEllipse(QPointF(50, 50), 40, 40);
    stroke(p, Dark, 7);
    p.drawLine(QPointF(50, 50), QPointF(50, 22));
    p.drawLine(QPointF(50, 50), QPointF(70, 60));
}

// Plug and socket of the connect button: apart by `gap` units while connecting, joined once
// connected.
void plugGlyph(QPainter &p, qreal gap, const QColor &colour)
{
    const qreal left = -gap / 2;
    const qreal right = gap / 2;
    stroke(p, colour, 7);
    p.drawLine(QPointF(14 + left, 50), QPointF(22 + left, 50));
    p.drawLine(QPointF(78 + right, 50), QPointF(86 + right, 50));
    stroke(p, colour, 5);
    p.drawLine(QPointF(40 + left, 42), QPointF(52 + left, 42));
    p.drawLine(QPointF(40 + left, 58), QPointF(52 + left, 58));
    fill(p, colour);
    p.drawRoundedRect(QRectF(22 + left, 34, 18, 32), 4, 4);
    p.drawRoundedRect(QRectF(52 + right, 32, 26, 36), 6, 6);
}

void gearGlyph(QPainter &p)
{
    stroke(p, Ink, 12);
    p.drawEllipse(QPointF(50, 50), 24, 24);
    p.setPen(QPen(Ink, 13, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 8; ++i) {
        QLineF tooth = QLineF::fromPolar(42, i * 45).translated(50, 50);
        tooth.setP1(QLineF::fromPolar(28, i * 45).translated(50, 50).p2());
        p.drawLine(tooth);
    }
}

// An arrow head on a ring, pointing along the ring.
void ringArrowHead(QPainter &p, QPointF centre, qreal radius, qreal degrees, bool counterClockwise)
{
    const QLineF spoke = QLineF::fromPolar(radius, degrees).translated(centre);
    QLineF tangent = QLineF::fromPolar(14, degrees + (counterClockwise ? 90 : -90)).translated(spoke.p2());
    const QLineF side = QLineF::fromPolar(8, degrees).translated(spoke.p2());
    const QPointF outward = side.p2() - spoke.p2();
    p.drawPolygon(QPolygonF({tangent.p2(), spoke.p2() + outward, spoke.p2() - outward}));
}

// One conveyor belt with its rollers and the direction it runs.
void beltGlyph(QPainter &p, const QRectF &box)
{
    fill(p, Dark);
    p.drawRoundedRect(box, 6, 6);
    stroke(p, QColor(0x90, 0xa4, 0xae), 3);
    for (qreal x = box.left() + 8; x < box.right() - 4; x += 10)
        p.drawLine(QPointF(x, box.top() + 3), QPointF(x, box.bottom() - 3));
    stroke(p, QColor(0xff, 0xca, 0x28), 5);
    const qreal h = box.height() * 0.25;
    for (const qreal x : {box.left() + box.width() * 0.3, box.left() + box.width() * 0.65})
        p.drawPolyline(QPolygonF({{x, box.center().y() - h}, {x + h, box.center().y()}, {x, box.center().y() + h}}));
}

// A station drawn by its number of belts, each belt 50 units deep, in a frame at least square.
void beltsStation(QPainter &p, int belts)
{
    const qreal depth = 50 * qMax(2, belts);
    fill(p, Metal);
    p.drawRect(QRectF(0, 0, Units, depth));
    const qreal top = (depth - 50 * belts) / 2;
    for (int i = 0; i < belts; ++i)
        beltGlyph(p, QRectF(6, top + 50 * i + 6, 88, 38));
}

// Path textures: tiled along a segment and squeezed to its height, so they are drawn tall.
void chevron(QPainter &p, qreal left, qreal right)
{
    stroke(p, PathMark, 24);
    p.drawPolyline(QPolygonF({{left, 80}, {right, 500}, {left, 920}}));
}

// A picture of frames side by side, each drawn by `draw` in units. The strip may be wider than
// its frames (the explosion's spare pixels stay empty).
QImage strip(const QString &family, QSize size, int frames, int frameWidth, const FrameDraw &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(QFont(family));
    for (int i = 0; i < frames; ++i) {
        p.save();
        p.setClipRect(QRect(i * frameWidth, 0, frameWidth, size.height()));
        p.translate(i * frameWidth, 0);
        p.scale(frameWidth / Units, frameWidth / Units);
        draw(p, i);
        p.restore();
    }
    return image;
}

Generator sprite(QSize size, int frames, int frameWidth, FrameDraw draw)
{
    return [=](const QString &family) { return strip(family, size, frames, frameWidth, draw); };
}

Generator picture(QSize size, Draw draw, Badge mark = Badge::None)
{
    return sprite(size, 1, size.width(), [=](QPainter &p, int) {
        draw(p);
        badge(p, mark);
    });
}

// Most tool icons are 150 pixels square.
Generator icon(Draw draw, Badge mark = Badge::None)
{
    return picture(QSize(150, 150), std::move(draw), mark);
}

// A tool icon that the scene shows as a plain image, not on a button: it brings the black
// ground of the styled tool button (qml/controls/ToolButton.qml) along, or its white ink
// would vanish on the white map.
Generator groundedIcon(Draw draw)
{
    return icon([=](QPainter &p) {
        p.fillRect(QRectF(0, 0, Units, Units), Qt::black);
        draw(p);
    });
}

// A bar three times as wide as high with one square glyph in it, in the middle or at the right.
enum class WideGlyph { Centre, Right };

Generator wideBar(WideGlyph place, Draw draw)
{
    return picture(QSize(300, 100), [=](QPainter &p) {
        // The frame is 100 units wide and 33.3 high: the glyph's square is a third of it.
        p.translate(place == WideGlyph::Right ? Units * 2 / 3 : Units / 3, 0);
        p.scale(1.0 / 3, 1.0 / 3);
        draw(p);
    });
}

Generator stationIcon(int belts)
{
    return picture(QSize(150, 75 * qMax(2, belts)), [belts](QPainter &p) { beltsStation(p, belts); });
}

// The soft shade of a robot's disc: the disc's coverage blurred in two passes (across, then
// down) with the weights of a Gaussian over sample steps of radius / (samples / 2) pixels, each
// pass's result stretched by 1 / thickness and clamped, then tinted. The picture is the disc
// plus the radius on every side, drawn at scene size so the scene shows it unscaled, and is
// pre-drawn so that every robot's shade comes from the one shared texture instead of an effect
// rendered per robot.
Generator discShade(int disc, int radius, int samples, qreal spread, QColor colour)
{
    return [=](const QString &) {
        const int size = disc + 2 * radius;
        QImage coverage(size, size, QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        {
            QPainter p(&coverage);
            p.setRenderHint(QPainter::Antialiasing);
            fill(p, Qt::black);
            p.drawEllipse(QRectF(radius, radius, disc, disc));
        }
        std::vector<qreal> alpha(size_t(size) * size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                alpha[size_t(y) * size + x] = qAlpha(coverage.pixel(x, y)) / 255.0;
        }
        const int kernel = samples / 2;
        const qreal step = kernel > 0 ? qreal(radius) / kernel : 0;
        const qreal deviation = (radius + 1) / 3.3333;
        const qreal thickness = qBound<qreal>(0, 1 - spread * 0.98, 0.98);
        std::vector<qreal> weights;
        qreal sum = 0;
        for (int i = -kernel; i <= kernel; ++i) {
            weights.push_back(std::exp(-qreal(i * i) / (2 * deviation * deviation)));
            sum += weights.back();
        }
        // Samples between pixels are interpolated; outside the picture there is nothing.
        const auto at = [&](const std::vector<qreal> &a, qreal x, qreal y) {
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            const qreal fx = x - x0, fy = y - y0;
            const auto px = [&](int xi, int yi) {
                return xi < 0 || yi < 0 || xi >= size || yi >= size ? 0.0 : a[size_t(yi) * size + xi];
            };
            return (px(x0, y0) * (1 - fx) + px(x0 + 1, y0) * fx) * (1 - fy)
                   + (px(x0, y0 + 1) * (1 - fx) + px(x0 + 1, y0 + 1) * fx) * fy;
        };
        const auto pass = [&](const std::vector<qreal> &in, qreal dx, qreal dy) {
            std::vector<qreal> out(in.size());
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    qreal r = 0;
                    for (int i = -kernel; i <= kernel; ++i)
                        r += weights[size_t(i + kernel)] * at(in, x + dx * i * step, y + dy * i * step);
                    out[size_t(y) * size + x] = qBound<qreal>(0, r / sum / thickness, 1);
                }
            }
            return out;
        };
        const std::vector<qreal> shade = pass(pass(alpha, 1, 0), 0, 1);
        QImage image(size, size, QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                QColor c = colour;
                c.setAlphaF(shade[size_t(y) * size + x] * colour.alphaF());
                image.setPixelColor(x, y, c);
            }
        }
        return image;
    };
}

// A disc in its colour, `size` pixels across: a robot's, or one of the path-network editor, a
// path node (60) or a corner of a navigation area (40). As a picture of one shared texture, thousands of discs cost
// the renderer four corners each, where an antialiased round rectangle costs a hundred.
Generator colourDisc(const QString &colourName, int size)
{
    return [=](const QString &) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        fill(p, QColor(colourName));
        p.drawEllipse(QRectF(0, 0, size, size));
        return image;
    };
}

// A robot's disc in its colour, at its scene size of 45 pixels (small, as the scene's shared
// texture holds every robot picture beside the tool icons); the colour is the picture's name after "robotdisc_", a colour name as
// the scene's robot colour list gives it.
Generator robotDisc(const QString &colourName)
{
    return colourDisc(colourName, 45);
}

// A segment's band of the path network in its colour: 64 pixels high with half-disc ends, one
// pixel between them to stretch (the path network's item draws it at the segment's length,
// scaled to its thickness).
Generator pathBand(const QString &colourName)
{
    return [=](const QString &) {
        const int height = 64;
        QImage image(height + 1, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        fill(p, QColor(colourName));
        p.drawRoundedRect(QRectF(0, 0, height + 1, height), height / 2.0, height / 2.0);
        return image;
    };
}

// A status point of the path layout in its colour: a square of 30 pixels with corners of
// radius 10, as the scene once drew it with a rectangle; a picture of the shared texture
// costs the renderer four corners where an antialiased rounded rectangle costs dozens, and a
// layout has thousands of points.
Generator statusNode(const QString &colourName)
{
    return [=](const QString &) {
        const int size = 30;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        fill(p, QColor(colourName));
        p.drawRoundedRect(QRectF(0, 0, size, size), 10, 10);
        return image;
    };
}

const std::map<QString, Generator> &generators()
{
    static const std::map<QString, Generator> table = {
        {QStringLiteral("defaultmap"), defaultMap},
        {QStringLiteral("noCameraImageAvailabe"), noCameraImage},

        // The big buttons that end a mode, and the small ones of the same meaning.
        {QStringLiteral("acceptbutton"), picture({400, 400}, [](QPainter &p) { signDisc(p, true); })},
        {QStringLiteral("cancelbutton"), picture({400, 400}, [](QPainter &p) { signDisc(p, false); })},
        {QStringLiteral("accept"), icon([](QPainter &p) { signDisc(p, true); })},
        {QStringLiteral("reject"), icon([](QPainter &p) {
             // Ends a robot's task: a stop sign.
             QPolygonF octagon;
             for (int i = 0; i < 8; ++i)
                 octagon << QLineF::fromPolar(46, 22.5 + i * 45).translated(50, 50).p2();
             fill(p, Stop);
             p.drawPolygon(octagon);
             stroke(p, Ink, 12);
             p.drawLine(QPointF(28, 50), QPointF(72, 50));
         })},
        {QStringLiteral("warning"), icon([](QPainter &p) {
             fill(p, QColor(0xfb, 0xc0, 0x2d));
             p.drawPolygon(QPolygonF({{50, 6}, {96, 90}, {4, 90}}));
             stroke(p, Dark, 10);
             p.drawLine(QPointF(50, 34), QPointF(50, 62));
             dot(p, QPointF(50, 77), 6, Dark);
         })},

        // Connection indicator: plug and socket coming together over six frames, then joined.
        {QStringLiteral("connecting"),
         sprite({900, 150}, 6, 150, [](QPainter &p, int frame) { plugGlyph(p, 25 - 5 * frame, Ink); })},
        {QStringLiteral("connected"), icon([](QPainter &p) { plugGlyph(p, 0, Accent); })},

        // Main toolbar.
        {QStringLiteral("help"), icon([](QPainter &p) {
             stroke(p);
             p.drawEllipse(QPointF(50, 50), 40, 40);
             text(p, QRectF(0, 0, 100, 100), QStringLiteral("?"), 60, Ink);
         })},
        {QStringLiteral("mapmanagement"), icon([](QPainter &p) {
             stroke(p, Ink, 5);
             p.drawPolygon(QPolygonF({{12, 24}, {37, 16}, {63, 24}, {88, 16}, {88, 76}, {63, 84}, {37, 76}, {12, 84}}));
             p.drawLine(QPointF(37, 16), QPointF(37, 76));
             p.drawLine(QPointF(63, 24), QPointF(63, 84));
         })},
        {QStringLiteral("editnavmap"), icon([](QPainter &p) {
             stroke(p, Ink, 3);
             for (int i = 0; i < 3; ++i) {
                 for (int j = 0; j < 3; ++j) {
                     p.setBrush((i + j) % 3 == 0 ? QBrush(Ink) : QBrush(Qt::NoBrush));
                     p.drawRect(QRectF(12 + 20 * i, 12 + 20 * j, 20, 20));
                 }
             }
             pencilGlyph(p, QPointF(52, 88), 44);
         })},
        {QStringLiteral("editpathandpose"), icon([](QPainter &p) {
             pathGlyph(p);
             pencilGlyph(p, QPointF(56, 90), 40);
         })},
        {QStringLiteral("settingsbutton"), icon(gearGlyph)},
        {QStringLiteral("veldolistbutton"), icon([](QPainter &p) { listGlyph(p, false); })},
        {QStringLiteral("joblistbutton"), icon([](QPainter &p) { listGlyph(p, true); })},

        // Navigation-map editor.
        {QStringLiteral("pointer"), icon([](QPainter &p) {
             stroke(p, Dark, 3);
             p.setBrush(Ink);
             p.drawPolygon(QPolygonF({{30, 12}, {30, 80}, {45, 65}, {56, 88}, {67, 83}, {56, 60}, {76, 60}}));
         })},
        {QStringLiteral("pencil"), icon([](QPainter &p) { pencilGlyph(p, QPointF(16, 84), 84); })},
        {QStringLiteral("rubber"), icon([](QPainter &p) {
             p.save();
             p.translate(50, 46);
             p.rotate(-40);
             stroke(p, Ink, 5);
             p.drawRect(QRectF(-32, -15, 64, 30));
             fill(p, Ink);
             p.drawRect(QRectF(-32, -15, 24, 30));
             p.restore();
             stroke(p, Ink, 4);
             p.drawLine(QPointF(18, 86), QPointF(82, 86));
         })},
        {QStringLiteral("copywalls"), groundedIcon([](QPainter &p) {
             stroke(p, Ink, 5);
             p.drawRect(QRectF(14, 14, 46, 46));
             p.setBrush(QColor(255, 255, 255, 110));
             p.drawRect(QRectF(40, 40, 46, 46));
         })},
        {QStringLiteral("navmapfilter"), groundedIcon([](QPainter &p) {
             stroke(p, Ink, 5);
             p.drawPolygon(QPolygonF({{14, 18}, {86, 18}, {58, 52}, {58, 84}, {42, 74}, {42, 52}}));
         })},

        // Path-network and pose editor.
        {QStringLiteral("addpath"), icon(pathGlyph, Badge::Plus)},
        {QStringLiteral("addgoalpose"), icon([](QPainter &p) { poseGlyph(p, QPointF(38, 40), 20); }, Badge::Plus)},
        {QStringLiteral("addstation"), icon([](QPainter &p) { stationGlyph(p, QRectF(12, 18, 56, 40)); }, Badge::Plus)},
        {QStringLiteral("createnavarea"), icon([](QPainter &p) {
             const QPolygonF area({{14, 36}, {44, 14}, {72, 30}, {58, 62}, {22, 68}});
             stroke(p, Ink, 4);
             p.setBrush(QColor(255, 255, 255, 90));
             p.drawPolygon(area);
             for (const QPointF &corner : area)
                 dot(p, corner, 6);
         }, Badge::Plus)},
        // The two wide buttons at the top of the item toolbars (150 by 49.5 pixels): drawn in
        // their own shape, so that the glyph is not stretched, and the magnifier at the right
        // end, clear of the white name label at the button's left.
        {QStringLiteral("closeverticaltoolbar"), wideBar(WideGlyph::Centre, [](QPainter &p) {
             stroke(p, Ink, 9);
             p.drawLine(QPointF(26, 26), QPointF(74, 74));
             p.drawLine(QPointF(26, 74), QPointF(74, 26));
         })},
        {QStringLiteral("findrobotfromtoolbar"), wideBar(WideGlyph::Right, [](QPainter &p) {
             magnifierGlyph(p);
             dot(p, QPointF(42, 42), 11);
         })},
        {QStringLiteral("movegoalpose"), icon([](QPainter &p) {
             poseGlyph(p, QPointF(50, 50), 10);
             moveArrows(p, QPointF(50, 50), 24, 46);
         })},
        {QStringLiteral("removeitem"), icon([](QPainter &p) {
             stroke(p, Ink, 6);
             p.drawLine(QPointF(22, 26), QPointF(78, 26));
             p.drawRect(QRectF(40, 16, 20, 10));
             p.drawPolygon(QPolygonF({{28, 26}, {33, 86}, {67, 86}, {72, 26}}));
             for (const qreal x : {42.0, 58.0})
                 p.drawLine(QPointF(x, 38), QPointF(x, 74));
         })},
        {QStringLiteral("dockingPoseSelectionButton"), icon([](QPainter &p) {
             stationGlyph(p, QRectF(10, 12, 44, 28));
             stroke(p, Ink, 4, Qt::DashLine);
             p.drawLine(QPointF(32, 42), QPointF(46, 62));
             poseGlyph(p, QPointF(52, 72), 13);
         })},
        {QStringLiteral("removepathnode"), icon([](QPainter &p) {
             stroke(p);
             p.drawLine(QPointF(8, 60), QPointF(68, 24));
             dot(p, QPointF(38, 42), 15);
         }, Badge::Cross)},
        {QStringLiteral("removepath"), icon(pathGlyph, Badge::Cross)},
        {QStringLiteral("insertpathnode"), icon([](QPainter &p) {
             stroke(p);
             p.drawLine(QPointF(10, 40), QPointF(90, 40));
             dot(p, QPointF(10, 40), 7);
             dot(p, QPointF(90, 40), 7);
             dot(p, QPointF(48, 40), 11, Accent);
         }, Badge::Plus)},
        {QStringLiteral("reversepath"), icon([](QPainter &p) {
             stroke(p);
             arrow(p, QPointF(18, 36), QPointF(82, 36), 14);
             arrow(p, QPointF(82, 64), QPointF(18, 64), 14);
         })},
        {QStringLiteral("joinpathnodes"), icon([](QPainter &p) {
             stroke(p);
             arrow(p, QPointF(12, 50), QPointF(36, 50), 12);
             arrow(p, QPointF(88, 50), QPointF(64, 50), 12);
             dot(p, QPointF(12, 50), 7);
             dot(p, QPointF(88, 50), 7);
             dot(p, QPointF(50, 50), 10, Accent);
         })},
        {QStringLiteral("splitpath"), icon([](QPainter &p) {
             stroke(p);
             p.drawLine(QPointF(10, 66), QPointF(40, 50));
             p.drawLine(QPointF(60, 50), QPointF(90, 34));
             dot(p, QPointF(40, 50), 8);
             dot(p, QPointF(60, 50), 8);
             stroke(p, Accent, 4, Qt::DashLine);
             p.drawLine(QPointF(50, 14), QPointF(50, 86));
         })},
        {QStringLiteral("adjustwidth"), icon([](QPainter &p) {
             // Shown on the map over a path's corridor edge, so on a disc of its own.
             dot(p, QPointF(50, 50), 46, PathMark);
             stroke(p, Ink, 8);
             arrow(p, QPointF(50, 50), QPointF(50, 14), 14);
             arrow(p, QPointF(50, 50), QPointF(50, 86), 14);
         })},

        // Robot toolbar and the robot item.
        {QStringLiteral("showlaserscan"), icon([](QPainter &p) {
             robotGlyph(p, QPointF(24, 76), 12);
             for (int i = 0; i <= 8; ++i)
                 dot(p, QLineF::fromPolar(58, i * 11.25).translated(24, 76).p2(), 4, QColor(0xff, 0x52, 0x52));
         })},
        {QStringLiteral("showcamera"), icon([](QPainter &p) {
             stroke(p, Ink, 6);
             p.drawRoundedRect(QRectF(14, 32, 72, 48), 8, 8);
             p.drawRect(QRectF(36, 22, 22, 10));
             p.drawEllipse(QPointF(50, 56), 14, 14);
         })},
        {QStringLiteral("showlamp"), icon([](QPainter &p) {
             stroke(p, Ink, 4);
             p.drawRoundedRect(QRectF(32, 8, 36, 84), 8, 8);
             const QColor lamps[] = {QColor(0x00, 0xff, 0x00), QColor(0xff, 0xd8, 0x00), QColor(0xff, 0x00, 0x00)};
             for (int i = 0; i < 3; ++i)
                 dot(p, QPointF(50, 26 + 24 * i), 10, lamps[i]);
         })},
        {QStringLiteral("showcostmap"), icon([](QPainter &p) {
             // Cost falls off with the distance from an obstacle in the middle.
             for (int i = 0; i < 5; ++i) {
                 for (int j = 0; j < 5; ++j) {
                     const int cost = qMax(0, 255 - 70 * qMax(qAbs(i - 2), qAbs(j - 2)));
                     fill(p, QColor(255, 255 - cost, 0, 80 + cost * 2 / 3));
                     p.drawRect(QRectF(12 + 15.5 * i, 12 + 15.5 * j, 14, 14));
                 }
             }
         })},
        {QStringLiteral("centerviewonrobot"), icon([](QPainter &p) {
             stroke(p);
             p.drawEllipse(QPointF(50, 50), 30, 30);
             for (const QPointF &d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                 p.drawLine(QPointF(50, 50) + d * 24, QPointF(50, 50) + d * 44);
             robotGlyph(p, QPointF(50, 50), 13);
         })},
        {QStringLiteral("shownavigationplan"), icon([](QPainter &p) {
             for (int i = 0; i <= 10; ++i) {
                 const qreal t = i / 10.0;
                 dot(p, QPointF(14 + 72 * t, 84 - 72 * t * t), 4);
             }
             dot(p, QPointF(86, 12), 8, Accent);
         })},
        {QStringLiteral("setinitialpose"), icon([](QPainter &p) {
             // A map pin: from its point up to the circle it is tangent to and round it.
             QPainterPath pin(QPointF(50, 92));
             pin.arcTo(QRectF(22, 12, 56, 56), 212.6, -245.2);
             pin.closeSubpath();
             stroke(p);
             p.drawPath(pin);
             arrow(p, QPointF(36, 40), QPointF(66, 40), 11);
         })},
        {QStringLiteral("driverobot"), icon([](QPainter &p) {
             stroke(p, Ink, 8);
             p.drawEllipse(QPointF(50, 50), 36, 36);
             for (const QPointF &end : {QPointF(16, 50), QPointF(84, 50), QPointF(50, 84)})
                 p.drawLine(QPointF(50, 50), end);
             dot(p, QPointF(50, 50), 11);
         })},
        {QStringLiteral("gotopose"), icon([](QPainter &p) {
             stroke(p, Ink, 6);
             p.drawLine(QPointF(30, 12), QPointF(30, 88));
             p.drawLine(QPointF(18, 88), QPointF(46, 88));
             fill(p, Ink);
             p.drawPolygon(QPolygonF({{32, 14}, {80, 28}, {32, 44}}));
         })},
        {QStringLiteral("removefrompathnetwork"), icon([](QPainter &p) {
             pathGlyph(p);
             robotGlyph(p, QPointF(42, 30), 14);
         }, Badge::Cross)},
        {QStringLiteral("followperson"), icon([](QPainter &p) {
             dot(p, QPointF(36, 22), 10);
             stroke(p, Ink, 7);
             p.drawLine(QPointF(36, 34), QPointF(36, 62));
             p.drawLine(QPointF(22, 46), QPointF(50, 46));
             p.drawPolyline(QPolygonF({{26, 88}, {36, 62}, {46, 88}}));
             arrow(p, QPointF(58, 54), QPointF(90, 54), 12);
         })},
        {QStringLiteral("watch_neutral"), icon([](QPainter &p) { clockGlyph(p, QColor(0x9e, 0x9e, 0x9e)); })},
        {QStringLiteral("watch_intime"), icon([](QPainter &p) { clockGlyph(p, QColor(0x43, 0xa0, 0x47)); })},
        {QStringLiteral("watch_delayed"), icon([](QPainter &p) { clockGlyph(p, Stop); })},
        // A robot seen from above, its front to the right as a heading of 0 points; drawn over
        // the disc in the robot's colour, so the body lets it through.
        {QStringLiteral("veldotop"), picture({460, 460}, [](QPainter &p) {
             fill(p, QColor(0x21, 0x21, 0x21));
             p.drawRoundedRect(QRectF(30, 8, 30, 11), 3, 3);
             p.drawRoundedRect(QRectF(30, 81, 30, 11), 3, 3);
             stroke(p, Dark, 3);
             p.setBrush(QColor(255, 255, 255, 70));
             p.drawRoundedRect(QRectF(16, 19, 66, 62), 12, 12);
             dot(p, QPointF(78, 50), 9, Dark);
             dot(p, QPointF(24, 32), 4, Dark);
             dot(p, QPointF(24, 68), 4, Dark);
             stroke(p, Dark, 6);
             arrow(p, QPointF(32, 50), QPointF(64, 50), 12);
         })},

        // The shade under every robot's disc (45 pixels) and the glow around the current
        // robot's.
        {QStringLiteral("robotshadow"), discShade(45, 8, 16, 0, Qt::black)},
        {QStringLiteral("robotglow"), discShade(45, 12, 16, 0.5, QColor("orange"))},
        // The light backing of a robot's id, stretched between its corners (4 pixels): white,
        // 85 % opaque, corners of radius 3.
        {QStringLiteral("robotidbacking"), [](const QString &) {
             QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::transparent);
             QPainter p(&image);
             p.setRenderHint(QPainter::Antialiasing);
             fill(p, QColor(255, 255, 255, qRound(0.85 * 255)));
             p.drawRoundedRect(QRectF(0, 0, 12, 12), 3, 3);
             return image;
         }},

        // Lists and the log manager.
        {QStringLiteral("veldo_plus"), icon([](QPainter &p) { expanderGlyph(p, true, true); })},
        {QStringLiteral("veldo_minus"), icon([](QPainter &p) { expanderGlyph(p, true, false); })},
        {QStringLiteral("job_plus"), icon([](QPainter &p) { expanderGlyph(p, false, true); })},
        {QStringLiteral("job_minus"), icon([](QPainter &p) { expanderGlyph(p, false, false); })},
        {QStringLiteral("find"), icon(magnifierGlyph)},
        {QStringLiteral("poweroff"), icon([](QPainter &p) {
             stroke(p, QColor(0xff, 0x52, 0x52), 9);
             p.drawArc(QRectF(18, 20, 64, 64), 120 * 16, 300 * 16);
             p.drawLine(QPointF(50, 12), QPointF(50, 48));
         })},
        {QStringLiteral("icons/download"), icon([](QPainter &p) {
             stroke(p, Ink, 8);
             arrow(p, QPointF(50, 12), QPointF(50, 64), 20);
             p.drawPolyline(QPolygonF({{16, 60}, {16, 86}, {84, 86}, {84, 60}}));
         })},
        {QStringLiteral("savebutton"), icon([](QPainter &p) {
             stroke(p, Ink, 5);
             p.drawPolygon(QPolygonF({{16, 16}, {72, 16}, {86, 30}, {86, 86}, {16, 86}}));
             fill(p, Ink);
             p.drawRect(QRectF(30, 16, 34, 20));
             stroke(p, Ink, 4);
             p.drawRect(QRectF(28, 56, 46, 30));
         })},

        // Map items: goal poses, the pose manipulator, stations and path textures.
        {QStringLiteral("goalpose"), sprite({600, 201}, 3, 200, [](QPainter &p, int frame) {
             // A pulse around the marker, one step per frame.
             stroke(p, QColor(Marker.red(), Marker.green(), Marker.blue(), 200 - 60 * frame), 5);
             p.drawEllipse(QPointF(50, 50), 32 + 7 * frame, 32 + 7 * frame);
             dot(p, QPointF(50, 50), 26, Marker);
             stroke(p, Ink, 7);
             arrow(p, QPointF(38, 50), QPointF(90, 50), 14);
         })},
        {QStringLiteral("parking"), picture({96, 160}, [](QPainter &p) {
             fill(p, QColor(0x15, 0x65, 0xc0));
             p.drawRoundedRect(QRectF(4, 4, 92, 158), 12, 12);
             text(p, QRectF(0, 0, 100, 166), QStringLiteral("P"), 110, Ink);
         })},
        {QStringLiteral("charging"), sprite({576, 160}, 6, 96, [](QPainter &p, int frame) {
             // The battery fills up, one fifth per frame.
             stroke(p, Ink, 7);
             p.setBrush(Dark);
             p.drawRoundedRect(QRectF(18, 24, 64, 134), 8, 8);
             fill(p, Ink);
             p.drawRect(QRectF(36, 10, 28, 14));
             const qreal level = 122 * frame / 5.0;
             fill(p, QColor(0x66, 0xbb, 0x6a));
             p.drawRect(QRectF(24, 152 - level, 52, level));
             fill(p, QColor(0xff, 0xd6, 0x00));
             p.drawPolygon(QPolygonF({{56, 44}, {32, 96}, {50, 96}, {42, 138}, {70, 80}, {52, 80}}));
         })},
        {QStringLiteral("poseselector"), picture({441, 441}, [](QPainter &p) {
             const QColor orange(0xff, 0x98, 0x00);
             stroke(p, orange, 6);
             for (const QPointF &corner : {QPointF(8, 8), QPointF(92, 8), QPointF(92, 92), QPointF(8, 92)}) {
                 const qreal sx = corner.x() < 50 ? 1 : -1;
                 const qreal sy = corner.y() < 50 ? 1 : -1;
                 p.drawPolyline(QPolygonF({corner + QPointF(0, 22 * sy), corner, corner + QPointF(22 * sx, 0)}));
             }
             stroke(p, orange, 4, Qt::DashLine);
             p.drawEllipse(QPointF(50, 50), 30, 30);
         })},
        {QStringLiteral("poserot"), picture({641, 641}, [](QPainter &p) {
             stroke(p, Marker, 9);
             p.drawEllipse(QPointF(50, 50), 42, 42);
             fill(p, Marker);
             for (const qreal at : {60.0, 240.0}) {
                 ringArrowHead(p, QPointF(50, 50), 42, at, true);
                 ringArrowHead(p, QPointF(50, 50), 42, at - 30, false);
             }
             dot(p, QPointF(92, 50), 7, Ink); // the heading
         })},
        {QStringLiteral("posetrans"), picture({171, 171}, [](QPainter &p) {
             dot(p, QPointF(50, 50), 48, Marker);
             stroke(p, Ink, 7);
             moveArrows(p, QPointF(50, 50), 8, 40);
         })},
        {QStringLiteral("explosion"), sprite({310, 72}, 4, 77, [](QPainter &p, int frame) {
             // A burst that grows, reddens and turns to smoke.
             const qreal outer[] = {18, 30, 40, 44};
             const QColor colours[] = {QColor(0xff, 0xeb, 0x3b), QColor(0xff, 0x98, 0x00), QColor(0xe6, 0x4a, 0x19),
                                       QColor(0x75, 0x75, 0x75, 140)};
             QPolygonF burst;
             for (int i = 0; i < 20; ++i)
                 burst << QLineF::fromPolar(i % 2 ? outer[frame] * 0.55 : outer[frame], i * 18).translated(50, 47).p2();
             fill(p, colours[frame]);
             p.drawPolygon(burst);
             if (frame < 3)
                 dot(p, QPointF(50, 47), outer[frame] * 0.35, QColor(0xff, 0xf9, 0xc4));
         })},
        {QStringLiteral("oneway"), picture({20, 200}, [](QPainter &p) { chevron(p, 15, 85); })},
        {QStringLiteral("onewayexpress"), picture({20, 200}, [](QPainter &p) {
             chevron(p, 5, 45);
             chevron(p, 55, 95);
         })},
        {QStringLiteral("twoway"), picture({20, 198}, [](QPainter &p) {
             fill(p, PathMark);
             p.drawPolygon(QPolygonF({{10, 495}, {50, 100}, {90, 495}, {50, 890}}));
         })},
        {QStringLiteral("icons/stations/unknown"), icon([](QPainter &p) {
             fill(p, Metal);
             p.drawRect(QRectF(0, 0, 100, 100));
             text(p, QRectF(0, 0, 100, 100), QStringLiteral("?"), 70, Ink);
         })},
        {QStringLiteral("icons/stations/Conveyor"), icon([](QPainter &p) {
             fill(p, Metal);
             p.drawRect(QRectF(0, 0, 100, 100));
             beltGlyph(p, QRectF(4, 16, 92, 68));
         })},
        {QStringLiteral("icons/stations/Lathe"), icon([](QPainter &p) {
             fill(p, Metal);
             p.drawRect(QRectF(0, 10, 100, 80));
             fill(p, Dark);
             p.drawRect(QRectF(6, 18, 28, 64));
             p.drawRect(QRectF(78, 32, 16, 36));
             dot(p, QPointF(40, 50), 13, QColor(0xb0, 0xbe, 0xc5));
             fill(p, QColor(0xec, 0xef, 0xf1));
             p.drawRect(QRectF(48, 45, 30, 10));
         })},
        {QStringLiteral("icons/stations/1belt"), stationIcon(1)},
        {QStringLiteral("icons/stations/2belt"), stationIcon(2)},
        {QStringLiteral("icons/stations/3belt"), stationIcon(3)},
        {QStringLiteral("icons/stations/4belt"), stationIcon(4)},
        {QStringLiteral("icons/stations/5belt"), stationIcon(5)},

        // The splash screen's picture; its version line is drawn over it, 70 pixels from the top.
        {QStringLiteral("splash"), picture({500, 250}, [](QPainter &p) {
             QLinearGradient sky(0, 0, 0, 50);
             sky.setColorAt(0, QColor(0xe3, 0xf2, 0xfd));
             sky.setColorAt(1, QColor(0x90, 0xca, 0xf9));
             p.setPen(Qt::NoPen);
             p.setBrush(sky);
             p.drawRoundedRect(QRectF(0, 0, 100, 50), 3, 3);
             text(p, QRectF(0, 24, 100, 14), QStringLiteral("Ambrix"), 12, PathMark);
             text(p, QRectF(0, 38, 100, 8), QStringLiteral("Fleet console"), 5, Dark, false);
         })},
    };
    return table;
}

} // namespace

int main(int argc, char **argv)
{
    // Text needs a GUI application, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        err << "usage: ambrix-imagegen <output folder> <font file> [<name>...]\n";
        return 2;
    }
    const QDir out(args.at(0));
    // One font for every picture, whatever the machine has installed.
    const int fontId = QFontDatabase::addApplicationFont(args.at(1));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        err << "ambrix-imagegen: cannot load the font " << args.at(1) << "\n";
        return 1;
    }
    QStringList names = args.mid(2);
    if (names.isEmpty()) {
        for (const auto &entry : generators())
            names << entry.first;
    }
    for (const QString &name : names) {
        // A name with folders ("icons/stations/unknown") is written below the output folder.
        const auto generator = generators().find(name);
        static const QString Disc = QStringLiteral("robotdisc_");
        static const QString StatusNode = QStringLiteral("statusnode_");
        const bool disc = name.startsWith(Disc) && QColor::isValidColor(name.mid(Disc.size()));
        const bool point = name.startsWith(StatusNode) && QColor::isValidColor(name.mid(StatusNode.size()));
        static const QString PathNode = QStringLiteral("pathnode_");
        static const QString AreaCorner = QStringLiteral("areacorner_");
        const bool node = name.startsWith(PathNode) && QColor::isValidColor(name.mid(PathNode.size()));
        const bool corner = name.startsWith(AreaCorner) && QColor::isValidColor(name.mid(AreaCorner.size()));
        static const QString PathBand = QStringLiteral("pathband_");
        const bool band = name.startsWith(PathBand) && QColor::isValidColor(name.mid(PathBand.size()));
        if (generator == generators().end() && !disc && !point && !node && !corner && !band) {
            err << "ambrix-imagegen: no drawing of " << name << "\n";
            return 1;
        }
        const Generator draw = disc         ? robotDisc(name.mid(Disc.size()))
                               : point      ? statusNode(name.mid(StatusNode.size()))
                               : node       ? colourDisc(name.mid(PathNode.size()), 60)
                               : corner     ? colourDisc(name.mid(AreaCorner.size()), 40)
                               : band       ? pathBand(name.mid(PathBand.size()))
                                            : generator->second;
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (!QDir().mkpath(QFileInfo(path).path()) || !draw(families.first()).save(path, "PNG")) {
            err << "ambrix-imagegen: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
