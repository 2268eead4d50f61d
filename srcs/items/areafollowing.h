#pragma once

#include <QObject>
#include <QPointer>

#include "srcs/site/navareacontainer.h"

// The area items draw what a NavAreaContainer holds: each follows one container, and builds its
// drawing anew when the areas come or go or the area being drawn changes. Takes `areas` into
// `held`, and connects `rebuild` to it in `item`'s context; false where it was held already.
template <typename Rebuild>
bool followAreas(QObject *item, QPointer<NavAreaContainer> &held, NavAreaContainer *areas, Rebuild rebuild)
{
    if (held == areas)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, item, nullptr);
    held = areas;
    if (areas) {
        QObject::connect(areas, &NavAreaContainer::areasChanged, item, rebuild);
        QObject::connect(areas, &NavAreaContainer::newAreaChanged, item, rebuild);
    }
    return true;
}
