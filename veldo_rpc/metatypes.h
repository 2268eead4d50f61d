#pragma once

namespace zel {
namespace veldo {
namespace rpc {

// Registers the catalogue's value types with Qt's meta-type system, under the names that
// queued signals and QVariant use ("QVector<float>", "resolutions_t",
// "zel::veldo::rpc::GrapplerServoInfo", ...). The catalogue client and server call it when
// they are made; it acts once per process.
void registerMetaTypes();

} // namespace rpc
} // namespace veldo
} // namespace zel
