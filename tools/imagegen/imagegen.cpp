// Draws the console's built-in pictures at build time, so that no binary artwork lives in the
// repository: ambrix-imagegen <output folder> <font file> [<name>...] writes each named picture
// (every picture when none is named) as <name>.png into the folder.

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <functional>
#include <map>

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

using Generator = std::function<QImage(const QString &family)>;

const std::map<QString, Generator> &generators()
{
    static const std::map<QString, Generator> table = {
        {QStringLiteral("defaultmap"), defaultMap},
        {QStringLiteral("noCameraImageAvailabe"), noCameraImage},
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
        const auto generator = generators().find(name);
        if (generator == generators().end()) {
            err << "ambrix-imagegen: no picture named " << name << "\n";
            return 1;
        }
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (!generator->second(families.first()).save(path, "PNG")) {
            err << "ambrix-imagegen: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
