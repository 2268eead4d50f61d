#pragma once

#include "srcs/drawings/debugobject.h"
#include "srcs/base/logging.h"

#include <QStringList>

// A text on the map. The drawing's whole JSON element is its data, bounded as bounded() says;
// the scene applies only textProperties(): the keys of textKeys() that the data holds, with
// values of the kind the text item's property takes. A peer can thus set nothing else on the
// scene, and nothing it sets costs the scene more than a text of MaxShownText characters at
// MaxPixelSize.
class TextDebugObject : public DebugObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList textKeys READ textKeys CONSTANT)
    Q_PROPERTY(QVariantMap textProperties READ textProperties NOTIFY dataChanged)

public:
    TextDebugObject(const QString &key, int robotId);

    // "text", "color", "font.pixelSize", "font.bold", "opacity", "rotation", "x", "y": the
    // properties of the scene's text item a text drawing may set ("x" and "y" in metres).
    static QStringList textKeys();
    QVariantMap textProperties() const;

    // The largest "font.pixelSize" taken: a glyph of a peer's size of 10^9 pixels would be
    // rendered at that size.
    static constexpr int MaxPixelSize = 256;

    // The drawing's element as the model keeps it: every text in it, at any depth, cut to
    // MaxShownText characters (its "key" excepted, which names the drawing and is not shown),
    // and a "font.pixelSize" above MaxPixelSize taken as MaxPixelSize. Each cut is told
    // through its counted warning.
    static QVariantMap bounded(const QVariantMap &element, RepeatedWarning &textCut, RepeatedWarning &sizeCut);
};
