#pragma once

// Sample values of every type that the catalogue's payloads, signals and slots carry, for
// tests that go over whole meta-objects: a value per type that differs from its default and,
// through a salt, from the other parameters of one call; the fields of any catalogue payload
// as (name, value) pairs; and a byte form that compares values of any of these types.

#include "rpc/serialization/serializable.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/payloadtypes.h"

#include <QDataStream>
#include <QPair>
#include <QVariant>
#include <QVector>

#include <tuple>
#include <type_traits>
#include <typeinfo>

// Qt declares no meta type for QHostAddress; the tests need one to hold addresses in QVariants
// and to spy on signals that carry them (registered by registerSampleTypes).
Q_DECLARE_METATYPE(QHostAddress)

namespace zel {
namespace veldo {
namespace rpc {
namespace test {

template <typename T> T sample(int salt);
template <> inline bool sample(int salt) { return salt % 2 == 0; }
template <> inline int sample(int salt) { return -100 - salt; }
template <> inline uint sample(int salt) { return 0x10000u + uint(salt); }
template <> inline ushort sample(int salt) { return ushort(500 + salt); }
template <> inline float sample(int salt) { return 1.5f + float(salt); }
template <> inline double sample(int salt) { return -2.25 - salt; }
template <> inline QString sample(int salt) { return QStringLiteral("text %1 \u00e9").arg(salt); }
template <> inline QByteArray sample(int salt) { return QByteArray("by\0tes", 6) + QByteArray::number(salt); }
template <> inline QHostAddress sample(int salt) { return QHostAddress(quint32(0x0A000001u + uint(salt))); }
template <> inline QPointF sample(int salt) { return QPointF(0.5 + salt, -1.0); }
template <> inline QVariant sample(int salt) { return QVariant(QStringLiteral("variant %1").arg(salt)); }
template <> inline QStringList sample(int salt) { return {QStringLiteral("a%1").arg(salt), QStringLiteral("b")}; }
template <> inline QList<QString> sample(int salt) { return {QStringLiteral("c%1").arg(salt)}; }
template <> inline QVector<QString> sample(int salt) { return {QStringLiteral("d%1").arg(salt), QString()}; }
template <> inline QVector<int> sample(int salt) { return {salt, -2}; }
template <> inline QVector<uint> sample(int salt) { return {uint(salt) + 3u}; }
template <> inline QVector<float> sample(int salt) { return {0.5f + float(salt), 1.0f}; }
template <> inline QVector<double> sample(int salt) { return {0.25 + salt}; }
template <> inline QVector<bool> sample(int salt) { return {true, salt % 2 == 1, true}; }
template <> inline QVector<zel::rpc::ClientInfo> sample(int salt)
{
    return {zel::rpc::ClientInfo(QHostAddress(QStringLiteral("10.1.2.3")), 5 + salt)};
}
template <> inline QSet<zel::rpc::ClientInfo> sample(int salt)
{
    return {zel::rpc::ClientInfo(QHostAddress(QStringLiteral("10.1.2.4")), 6 + salt)};
}
template <> inline QMap<QString, QVariant> sample(int salt)
{
    return {{QStringLiteral("k"), salt}, {QStringLiteral("s"), QStringLiteral("t")}};
}
template <> inline QMap<QString, QVector<QSize>> sample(int salt)
{
    return {{QStringLiteral("MJPG"), {QSize(640 + salt, 480), QSize(320, 240)}}};
}
template <> inline GrapplerServoInfo sample(int salt) { return {false, salt, 2, 3.5f, 4.5f, 5, 6.5f, 7.5f}; }
template <> inline QVector<GrapplerServoInfo> sample(int salt) { return {sample<GrapplerServoInfo>(salt), {}}; }
template <> inline ProcessStatus sample(int salt) { return {salt, 2, 3, 4, 5}; }
template <> inline ProcessOutput sample(int salt) { return {salt, 1, "out"}; }

// Every value type of the catalogue, and the sender of a few signals.
using SampleTypes =
    std::tuple<bool, int, uint, ushort, float, double, QString, QByteArray, QHostAddress, QPointF, QVariant,
               QStringList, QList<QString>, QVector<QString>, QVector<int>, QVector<uint>, QVector<float>,
               QVector<double>, QVector<bool>, QVector<zel::rpc::ClientInfo>, QSet<zel::rpc::ClientInfo>,
               QMap<QString, QVariant>, QMap<QString, QVector<QSize>>, QVector<GrapplerServoInfo>, ProcessStatus,
               ProcessOutput, zel::rpc::ClientInfo>;

template <typename F, typename... T>
void forEachSampleType(F &&f, std::tuple<T...> *)
{
    (f(catalogue::Tag<T>()), ...);
}

template <typename F>
void forEachSampleType(F &&f)
{
    forEachSampleType(f, static_cast<SampleTypes *>(nullptr));
}

inline void registerSampleTypes() { qRegisterMetaType<QHostAddress>("QHostAddress"); }

// A sample of the meta type; invalid for a type that has none.
inline QVariant sampleOf(int typeId, int salt)
{
    QVariant out;
    forEachSampleType([&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_same<T, zel::rpc::ClientInfo>::value && !std::is_same<T, QVariant>::value)
            if (qMetaTypeId<T>() == typeId)
                out = QVariant::fromValue(sample<T>(salt));
    });
    return out;
}

// The stream form of a value of any sample type, so that a signal's argument and a record's
// field compare even where their types differ in name only (int and uint bit for bit).
inline QByteArray bytesOf(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(zel::rpc::serialization::kStreamVersion);
    forEachSampleType([&](auto tag) {
        using T = typename decltype(tag)::Type;
        if constexpr (!std::is_same<T, QVariant>::value)
            if (qMetaTypeId<T>() == value.userType())
                stream << value.value<T>();
    });
    return bytes;
}

// The fields of a catalogue payload in wire order; a Primitive or String payload has one
// field named "", the empty payload none.
using Fields = QVector<QPair<QString, QVariant>>;

inline Fields fieldsOf(const zel::rpc::serialization::Serializable &payload)
{
    Fields out;
    catalogue::forEachPayloadType([&](auto tag, int, const char *) {
        using T = typename decltype(tag)::Type;
        if (typeid(payload) != typeid(T))
            return;
        const T &value = static_cast<const T &>(payload);
        if constexpr (std::is_base_of<zel::rpc::serialization::Complex, T>::value)
            visitFields(value, [&](const char *name, const auto &holder) {
                out.append({QLatin1String(name), QVariant::fromValue(holder.ref())});
            });
        else if constexpr (!std::is_same<T, zel::rpc::serialization::Serializable>::value)
            out.append({QString(), QVariant::fromValue(value.ref())});
    });
    return out;
}

// Sets every field of a catalogue payload to a sample, salted by its position.
inline void fill(zel::rpc::serialization::Serializable &payload)
{
    catalogue::forEachPayloadType([&](auto tag, int, const char *) {
        using T = typename decltype(tag)::Type;
        if (typeid(payload) != typeid(T))
            return;
        T &value = static_cast<T &>(payload);
        if constexpr (std::is_base_of<zel::rpc::serialization::Complex, T>::value) {
            int salt = 0;
            visitFields(value, [&](const char *, auto &holder) {
                using V = std::decay_t<decltype(holder.ref())>;
                holder.ref() = sample<V>(salt++);
            });
        } else if constexpr (!std::is_same<T, zel::rpc::serialization::Serializable>::value) {
            using V = std::decay_t<decltype(value.ref())>;
            value.ref() = sample<V>(0);
        }
    });
}

inline const catalogue::Topic *findTopic(const QString &shortName)
{
    int n = 0;
    const catalogue::Topic *topics = catalogue::topics(&n);
    for (int i = 0; i < n; ++i)
        if (shortName == QLatin1String(topics[i].shortName))
            return &topics[i];
    return nullptr;
}

} // namespace test
} // namespace rpc
} // namespace veldo
} // namespace zel
