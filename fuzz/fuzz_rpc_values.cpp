// Reads arbitrary bytes into the library's value types; the first byte picks the type.
// Container counts must never cost more memory than the bytes that announce them.
#include "rpc/clientinfo.h"
#include "rpc/exception.h"
#include "rpc/serialization/complex.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/pose2d.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/string.h"
#include "rpc/serialization/versioninfo.h"

#include <QHash>
#include <QMap>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace zel::rpc;
using namespace zel::rpc::serialization;

namespace {

class Record : public Complex
{
public:
    Record() : Complex("record_1.0")
    {
        addChild(&number);
        addChild(&names);
        addChild(&values);
    }
    Primitive<qint32> number;
    Primitive<QStringList> names;
    Primitive<QVector<float>> values;
};

std::unique_ptr<Serializable> make(uint8_t selector)
{
    switch (selector % 12) {
    case 0: return std::make_unique<String>();
    case 1: return std::make_unique<Primitive<QByteArray>>();
    case 2: return std::make_unique<Primitive<QVector<double>>>();
    case 3: return std::make_unique<Primitive<QList<QStringList>>>();
    case 4: return std::make_unique<Primitive<QMap<QString, QByteArray>>>();
    case 5: return std::make_unique<Primitive<QHash<qint32, QVector<qint8>>>>();
    case 6: return std::make_unique<Primitive<ClientInfoSet>>();
    case 7: return std::make_unique<VersionInfo>();
    case 8: return std::make_unique<LocalTopic>();
    case 9: return std::make_unique<Pose2D>();
    case 10: return std::make_unique<Primitive<QHostAddress>>();
    default: return std::make_unique<Record>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<Serializable> value = make(data[0]);
    try {
        fromByteArray(QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, int(size - 1)), *value);
        toByteArray(*value);
    } catch (const Exception &e) {
        if (e.errorCode() != WrongDataFormat)
            __builtin_trap();
    }
    return 0;
}
