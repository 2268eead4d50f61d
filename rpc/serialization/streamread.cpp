#include "rpc/serialization/streamread.h"

#include <QMetaType>

namespace zel {
namespace rpc {
namespace serialization {

bool readElementCount(QDataStream &stream, quint32 *count, qint64 minElementSize)
{
    *count = 0;
    stream >> *count;
    if (stream.status() != QDataStream::Ok)
        return false;
    const QIODevice *device = stream.device();
    const qint64 left = device ? device->bytesAvailable() : 0;
    if (minElementSize < 1)
        minElementSize = 1;
    if (*count > 0x7FFFFFFFu || qint64(*count) > left / minElementSize) {
        stream.setStatus(QDataStream::ReadCorruptData);
        *count = 0;
        return false;
    }
    return true;
}

namespace {

void corrupt(QDataStream &stream, QVariant &value)
{
    value = QVariant();
    stream.setStatus(QDataStream::ReadCorruptData);
}

// A leaf value: Qt's own reader, which for texts and byte arrays reads in bounded steps.
void readLeaf(QDataStream &stream, QVariant &value, int typeId)
{
    QVariant leaf(typeId, nullptr);
    if (!QMetaType::load(stream, typeId, leaf.data()) || stream.status() != QDataStream::Ok) {
        corrupt(stream, value);
        return;
    }
    value = leaf;
}

template <typename Map>
void readVariantMap(QDataStream &stream, QVariant &value, int depth)
{
    quint32 count = 0;
    if (!readElementCount(stream, &count, minWireSize<QString>() + minWireSize<QVariant>()))
        return;
    Map map;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant element;
        readValue(stream, key);
        if (stream.status() == QDataStream::Ok)
            readVariant(stream, element, depth + 1);
        if (stream.status() != QDataStream::Ok) {
            value = QVariant();
            return;
        }
        map.insert(key, element);
    }
    value = map;
}

} // namespace

void readVariant(QDataStream &stream, QVariant &value, int depth)
{
    value = QVariant();
    quint32 typeId = 0;
    stream >> typeId;
    if (stream.status() != QDataStream::Ok)
        return;
    const bool qt4 = stream.version() < QDataStream::Qt_5_0;
    if (qt4 && typeId >= 128 && typeId != quint32(QMetaType::User))
        typeId -= 97; // Qt 4 numbered the core types from 128 up
    else if (qt4 && typeId >= 75 && typeId <= 127)
        typeId = quint32(QMetaType::User); // Qt 4's GUI and user types: refused below
    qint8 isNull = 0;
    if (stream.version() >= QDataStream::Qt_4_2)
        stream >> isNull;
    if (stream.status() != QDataStream::Ok)
        return;
    switch (typeId) {
    case QMetaType::UnknownType:
        if (qt4) {
            QString unused; // Qt 4 wrote an empty text for an invalid variant
            readValue(stream, unused);
        }
        return;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        readLeaf(stream, value, int(typeId));
        return;
    case QMetaType::QStringList: {
        QStringList list;
        readValue(stream, list);
        if (stream.status() == QDataStream::Ok)
            value = list;
        return;
    }
    default:
        break;
    }
    if (depth >= kMaxVariantDepth) {
        corrupt(stream, value);
        return;
    }
    switch (typeId) {
    case QMetaType::QVariantList: {
        quint32 count = 0;
        if (!readElementCount(stream, &count, minWireSize<QVariant>()))
            return;
        QVariantList list;
        list.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            QVariant element;
            readVariant(stream, element, depth + 1);
            if (stream.status() != QDataStream::Ok)
                return;
            list.append(element);
        }
        value = list;
        return;
    }
    case QMetaType::QVariantMap:
        readVariantMap<QVariantMap>(stream, value, depth);
        return;
    case QMetaType::QVariantHash:
        readVariantMap<QVariantHash>(stream, value, depth);
        return;
    default:
        corrupt(stream, value);
        return;
    }
}

} // namespace serialization
} // namespace rpc
} // namespace zel
