#pragma once

// Readers for values that come from outside. Qt reserves room for a container's announced
// element count before it reads the elements, so a few hostile bytes could claim gigabytes.
// These readers first check the count against the bytes left in the stream and read the
// elements themselves, so that nested containers are checked too.

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <type_traits>

namespace zel {
namespace rpc {
namespace serialization {

namespace detail {
template <typename T, typename = void> struct HasMinWireSize : std::false_type {};
template <typename T>
struct HasMinWireSize<T, std::void_t<decltype(T::kMinWireSize)>> : std::true_type {};
template <typename T> struct IsCountedContainer : std::false_type {};
template <typename T> struct IsCountedContainer<QVector<T>> : std::true_type {};
template <typename T> struct IsCountedContainer<QList<T>> : std::true_type {};
template <typename T> struct IsCountedContainer<QSet<T>> : std::true_type {};
template <typename K, typename V> struct IsCountedContainer<QMap<K, V>> : std::true_type {};
template <typename K, typename V> struct IsCountedContainer<QHash<K, V>> : std::true_type {};
template <> struct IsCountedContainer<QStringList> : std::true_type {};
} // namespace detail

// The fewest bytes one element of T takes in its stream form.
// Texts, byte arrays and containers start with a 4-byte count; a value type of fixed form
// can tell its own with a static constexpr qint64 kMinWireSize.
template <typename T>
constexpr qint64 minWireSize()
{
    if constexpr (std::is_arithmetic<T>::value || std::is_enum<T>::value)
        return qint64(sizeof(T));
    else if constexpr (std::is_same<T, QString>::value || std::is_same<T, QByteArray>::value
                       || detail::IsCountedContainer<T>::value)
        return 4;
    else if constexpr (std::is_same<T, QSize>::value || std::is_same<T, QPoint>::value)
        return 8;
    else if constexpr (std::is_same<T, QSizeF>::value || std::is_same<T, QPointF>::value)
        return 16;
    else if constexpr (std::is_same<T, QVariant>::value)
        return 5; // type id and null flag
    else if constexpr (detail::HasMinWireSize<T>::value)
        return T::kMinWireSize;
    else
        return 1;
}

// The deepest nesting of lists and maps that a QVariant read from outside may have.
constexpr int kMaxVariantDepth = 16;

// Reads a QVariant from outside. Only the plain value types are accepted (numbers, bool,
// QChar, QString, QByteArray, QStringList, and lists, maps and hashes of variants), nested
// at most kMaxVariantDepth deep, with every count checked; any other type (an image, a
// user type, ...) sets the stream to ReadCorruptData and leaves the variant invalid, so
// that a peer cannot make the reader build heavy objects.
void readVariant(QDataStream &stream, QVariant &value, int depth = 0);

// Reads a container's element count and checks it against the bytes left. Sets the
// stream to ReadCorruptData and returns false when the count cannot be real.
bool readElementCount(QDataStream &stream, quint32 *count, qint64 minElementSize);

template <typename T> void readValue(QDataStream &stream, T &value);

namespace detail {

template <typename T> void appendTo(QVector<T> &c, const T &e) { c.append(e); }
template <typename T> void appendTo(QList<T> &c, const T &e) { c.append(e); }
template <typename T> void appendTo(QSet<T> &c, const T &e) { c.insert(e); }

template <typename C, typename T>
void readSequence(QDataStream &stream, C &container)
{
    container.clear();
    quint32 count = 0;
    if (!readElementCount(stream, &count, minWireSize<T>()))
        return;
    container.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        T element;
        readValue(stream, element);
        if (stream.status() != QDataStream::Ok) {
            container.clear();
            return;
        }
        appendTo(container, element);
    }
}

template <typename C, typename K, typename V>
void readAssociative(QDataStream &stream, C &container)
{
    container.clear();
    quint32 count = 0;
    if (!readElementCount(stream, &count, minWireSize<K>() + minWireSize<V>()))
        return;
    for (quint32 i = 0; i < count; ++i) {
        K key;
        V value;
        readValue(stream, key);
        readValue(stream, value);
        if (stream.status() != QDataStream::Ok) {
            container.clear();
            return;
        }
        container.insert(key, value);
    }
}

template <typename T> struct Reader
{
    static void read(QDataStream &stream, T &value) { stream >> value; }
};
template <typename T> struct Reader<QVector<T>>
{
    static void read(QDataStream &stream, QVector<T> &value) { readSequence<QVector<T>, T>(stream, value); }
};
template <typename T> struct Reader<QList<T>>
{
    static void read(QDataStream &stream, QList<T> &value) { readSequence<QList<T>, T>(stream, value); }
};
template <> struct Reader<QStringList>
{
    static void read(QDataStream &stream, QStringList &value)
    {
        readSequence<QList<QString>, QString>(stream, value);
    }
};
template <typename T> struct Reader<QSet<T>>
{
    static void read(QDataStream &stream, QSet<T> &value) { readSequence<QSet<T>, T>(stream, value); }
};
template <typename K, typename V> struct Reader<QMap<K, V>>
{
    static void read(QDataStream &stream, QMap<K, V> &value) { readAssociative<QMap<K, V>, K, V>(stream, value); }
};
template <typename K, typename V> struct Reader<QHash<K, V>>
{
    static void read(QDataStream &stream, QHash<K, V> &value) { readAssociative<QHash<K, V>, K, V>(stream, value); }
};
template <> struct Reader<QVariant>
{
    static void read(QDataStream &stream, QVariant &value) { readVariant(stream, value, 0); }
};
template <typename A, typename B> struct Reader<QPair<A, B>>
{
    static void read(QDataStream &stream, QPair<A, B> &value)
    {
        readValue(stream, value.first);
        readValue(stream, value.second);
    }
};

} // namespace detail

// Reads one value of T with the container checks above; other types use their own
// stream operator.
template <typename T>
void readValue(QDataStream &stream, T &value)
{
    detail::Reader<T>::read(stream, value);
}

} // namespace serialization
} // namespace rpc
} // namespace zel
