#include "srcs/drawings/textdebugobject.h"

#include "srcs/base/jsonreader.h"

#include <QVariant>

namespace {

enum class Kind { Text, Integer, Boolean, Real };

struct TextKey
{
    const char *name;
    Kind kind;
};

// The one allow-list of what a text drawing may set on the scene.
const TextKey Keys[] = {
    {"text", Kind::Text},       {"color", Kind::Text},   {"font.pixelSize", Kind::Integer},
    {"font.bold", Kind::Boolean}, {"opacity", Kind::Real}, {"rotation", Kind::Real},
    {"x", Kind::Real},          {"y", Kind::Real},
};

QVariant valueOf(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return JsonReader::toString(value);
    case Kind::Integer: {
        // The toolkit refuses a pixel size below 1 with a warning.
        const int n = JsonReader::toInt(value);
        return n > 0 ? QVariant(n) : QVariant();
    }
    case Kind::Boolean:
        return JsonReader::toBool(value);
    case Kind::Real:
        return JsonReader::toDouble(value);
    }
    return QVariant();
}

const QString Key = QStringLiteral("key");
const QString PixelSize = QStringLiteral("font.pixelSize");

} // namespace

QVariantMap TextDebugObject::bounded(const QVariantMap &element, RepeatedWarning &textCut, RepeatedWarning &sizeCut)
{
    // The log names the drawing by the start of its key.
    const QString drawing = QStringLiteral("key %1").arg(JsonReader::toString(element.value(Key)).left(64));
    QVariantMap rest = element;
    const auto key = element.constFind(Key);
    rest.remove(Key);
    QVariantMap kept = shownValue(rest, textCut, drawing).toMap();
    if (key != element.constEnd())
        kept.insert(Key, *key);
    const auto size = kept.find(PixelSize);
    if (size != kept.end() && JsonReader::toDouble(*size) > MaxPixelSize) {
        sizeCut.warn(QStringLiteral("%1, %2 taken as %3").arg(drawing).arg(JsonReader::toDouble(*size)).arg(MaxPixelSize));
        *size = MaxPixelSize;
    }
    return kept;
}

TextDebugObject::TextDebugObject(const QString &key, int robotId)
    : DebugObject(TextType, key, robotId, QString())
{
}

QStringList TextDebugObject::textKeys()
{
    QStringList keys;
    for (const TextKey &key : Keys)
        keys << QString::fromLatin1(key.name);
    return keys;
}

QVariantMap TextDebugObject::textProperties() const
{
    QVariantMap properties;
    const QVariantMap all = data();
    for (const TextKey &key : Keys) {
        const auto found = all.constFind(QString::fromLatin1(key.name));
        if (found == all.constEnd())
            continue;
        const QVariant value = valueOf(*found, key.kind);
        if (value.isValid())
            properties.insert(found.key(), value);
    }
    return properties;
}
