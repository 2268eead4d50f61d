#pragma once

#include <QObject>
#include <QPointer>

// A drawing item follows the model objects it draws: the one it held before no longer reaches
// it, and `connectTo` connects what it needs of the new one. Takes `source` into `held`; false
// where it was held already, so that the setter neither tells nor rebuilds.
template <typename Source, typename Connect>
bool follow(QObject *item, QPointer<Source> &held, Source *source, Connect connectTo)
{
    if (held == source)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, item, nullptr);
    held = source;
    if (source)
        connectTo(source);
    return true;
}
