#pragma once

#include "srcs/base/peerimagedecoder.h"

#include <QImage>
#include <QObject>
#include <QVariantMap>

// Decodes one kind of site map ("LocalisationMap", "NavigationMap") off the GUI thread, through
// the peer-image decoder: the decoded image is turned into the console's pixel rules in the
// decoding thread, and only a decoded map is delivered. A refused map is logged and leaves the
// receivers with the map they have.
class MapDecompressor : public QObject
{
    Q_OBJECT

public:
    explicit MapDecompressor(const QString &name, QObject *parent = nullptr);
    ~MapDecompressor() override;

    QString name() const { return m_decoder.name(); }

    // Returns at once. A map given while the previous one is still on its way waits, and a
    // newer one replaces it. The parameters travel with the map unchanged.
    void setCompressedMap(const QByteArray &data, const QVariantMap &parameters);

signals:
    void mapChanged(QImage image, QVariantMap parameters);

private:
    PeerImageDecoder m_decoder;
};
