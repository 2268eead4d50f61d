#pragma once

// Helpers shared by the containers of fleet objects the operator edits in place (goal poses,
// stations): objects by id, each with a pose, listed in ascending id order.

#include "srcs/base/pose.h"

#include <QMap>
#include <QVariant>
#include <QVariantList>

#include <cmath>
#include <utility>

namespace FleetObjectMap {

// Objects closer than this to a point are found at it.
constexpr double FindRadius = 0.5;

// The smallest id of 1 or more that no object uses.
template <typename T>
int smallestFreeId(const QMap<int, T *> &objects)
{
    int id = 1;
    while (objects.contains(id))
        ++id;
    return id;
}

template <typename T>
QVariantList list(const QMap<int, T *> &objects)
{
    QVariantList result;
    result.reserve(objects.size());
    for (T *object : objects)
        result << QVariant::fromValue(object);
    return result;
}

// The first object, in id order, closer than FindRadius to (x, y); an invalid QVariant if none.
template <typename T>
QVariant findAt(const QMap<int, T *> &objects, double x, double y)
{
    for (T *object : objects) {
        if (std::hypot(object->pose()->x() - x, object->pose()->y() - y) < FindRadius)
            return QVariant::fromValue(object);
    }
    return QVariant();
}

// Puts the object under its id; one that held the id before is deleted.
template <typename T>
void insertReplacing(QMap<int, T *> &objects, T *object)
{
    delete objects.take(object->id());
    objects.insert(object->id(), object);
}

// Deletes every object, each emitting removed(), while the owner is still whole.
template <typename T>
void deleteAll(QMap<int, T *> &objects)
{
    const QMap<int, T *> taken = std::exchange(objects, {});
    qDeleteAll(taken);
}

} // namespace FleetObjectMap
