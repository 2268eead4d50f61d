#pragma once

#include <QtGlobal>

namespace zel {
namespace veldo {
namespace api2 {

// The identity of a connection: the key under which its worker thread is registered.
// Numbers are never reused within a run, so a stale identity can only miss, never hit
// another connection.
class ComId
{
public:
    explicit ComId(quint32 number = 0) : id(number) {}

    static ComId null() { return ComId(); }
    bool isNull() const { return id == 0; }
    quint32 number() const { return id; }

    bool operator==(const ComId &other) const { return id == other.id; }
    bool operator!=(const ComId &other) const { return id != other.id; }

private:
    quint32 id;
};

} // namespace api2
} // namespace veldo
} // namespace zel
