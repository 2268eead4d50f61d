#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QVariantMap>

// Encodes an edited site map for the fleet master, in the caller's thread: it runs only when
// the operator accepts an edit.
class MapCompressor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Emits mapChanged() with the PNG bytes (MapCodec::encode) before it returns.
    void compress(const QImage &image, const QVariantMap &parameters);

signals:
    void mapChanged(QByteArray data, QVariantMap parameters);
};
