#pragma once

#include "srcs/drawings/debugobject.h"

#include <QStringList>

// A text on the map. The drawing's whole JSON element is its data, kept as it came; the scene
// applies only textProperties(): the keys of textKeys() that the data holds, with values of
// the kind the text item's property takes. A peer can thus set nothing else on the scene.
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
};
