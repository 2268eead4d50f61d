#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Encodes an edited site map for the fleet master, in the caller's thread: it runs only when
// the operator accepts an edit.
class MapCompressor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Emits mapChanged() with the PNG bytes (MapCodec::encode) before it returns, and returns
    // the content key of the map the console reads back from them: what the master's answer
    // holds when it took the map, in whatever bytes it writes it.
    QString compress(const QImage &image, const QVariantMap &parameters);

signals:
    void mapChanged(QByteArray data, QVariantMap parameters);
};
