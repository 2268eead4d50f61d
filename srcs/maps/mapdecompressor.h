#pragma once

#include "srcs/base/peerimagedecoder.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Decodes one kind of site map ("LocalisationMap", "NavigationMap") off the GUI thread, through
// the peer-image decoder: the decoded image is turned into the console's pixel rules in the
// decoding thread, where its content key (MapCodec::pixelKey) is worked out in the same pass,
// and only a decoded map is delivered. A refused map is logged and reported with its reason;
// the receivers keep the map they have.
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
    // Whether a map given is still to be delivered (being decoded, or waiting).
    bool isDecoding() const { return m_decoder.isDecoding(); }
    // Whether nothing is being decoded, not even a map dropped.
    bool isIdle() const { return m_decoder.isIdle(); }
    // The maps given so far are not delivered (their connection ended).
    void drop() { m_decoder.drop(); }

signals:
    // A decoded map with its parameters, the bytes it was decoded from and its content key.
    void mapChanged(QImage image, QVariantMap parameters, QByteArray data, QString key);
    // Bytes that did not decode, and why (plain text).
    void mapRefused(QByteArray data, QString reason);

private:
    PeerImageDecoder m_decoder;
};
