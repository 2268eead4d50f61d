#pragma once

#include <QByteArray>
#include <QString>

namespace zel {
namespace simfleet {

// The CRC-32 of zip files and PNG chunks.
quint32 crc32(const QByteArray &bytes);
// A zip archive holding one file, stored without compression.
QByteArray storedZip(const QString &fileName, const QByteArray &content);

} // namespace simfleet
} // namespace zel
