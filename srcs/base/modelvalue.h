#pragma once

#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <cmath>

// Model values count as changed only when they move by more than 2^-23: smaller moves are
// noise of float round trips and leave the stored value (and its signals) alone. A NaN never
// counts as a change.
constexpr double ValueNoise = 1.1920928955078125e-7;

inline bool differsBeyondNoise(double stored, double value)
{
    return std::abs(value - stored) > ValueNoise;
}

inline bool valueDiffers(double stored, double value)
{
    return differsBeyondNoise(stored, value);
}

template <typename T>
bool valueDiffers(const T &stored, const T &value)
{
    return !(stored == value);
}

// A property setter's body: stores the value and emits the change signal (with the new value
// when the signal takes one) only when it differs. True when it did.
template <typename Owner, typename T, typename... Args>
bool updateProperty(Owner *owner, T &stored, const T &value, void (Owner::*changed)(Args...))
{
    if (!valueDiffers(stored, value))
        return false;
    stored = value;
    if constexpr (sizeof...(Args) == 0)
        emit(owner->*changed)();
    else
        emit(owner->*changed)(stored);
    return true;
}

// Objects as the scene takes a list of them: each a QVariant holding the object's pointer.
template <typename Container>
QVariantList variantList(const Container &objects)
{
    QVariantList result;
    result.reserve(int(objects.size()));
    for (auto *object : objects)
        result << QVariant::fromValue(object);
    return result;
}

// Objects as a plain list of QObject pointers.
template <typename Container>
QList<QObject *> objectList(const Container &objects)
{
    QList<QObject *> result;
    result.reserve(int(objects.size()));
    for (auto *object : objects)
        result << object;
    return result;
}
