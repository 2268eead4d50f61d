#pragma once

// Checks shared by the fuzz targets of the fleet's edited objects (goal poses, stations): the
// container's listing is in strictly ascending id order, matches its count and its lookup by
// id, and every object belongs to the container: as its child (stations), or held without a
// parent in C++ ownership (goal poses, which are deleted faster so).

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QtGlobal>

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Logging off, and the application object the catalogue's network access manager wants.
inline void setUpOnce()
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    static int argc = 1;
    static char name[] = "fuzz_model";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

enum class Held { AsChild, WithoutParent };

template <typename T, typename Container>
void checkFleetObjects(const Container &container, const QVariantList &listed, T *(Container::*find)(int) const,
                       Held held)
{
    if (listed.size() != container.count())
        qFatal("count %d but %d listed", container.count(), int(listed.size()));
    int previous = 0;
    for (int i = 0; i < listed.size(); ++i) {
        T *object = listed.at(i).value<T *>();
        if (!object || (container.*find)(object->id()) != object)
            qFatal("entry %d is not the container's object of its id", i);
        const bool owned = held == Held::AsChild
                               ? object->parent() == &container
                               : !object->parent() && QQmlEngine::objectOwnership(object) == QQmlEngine::CppOwnership;
        if (!owned)
            qFatal("entry %d is not owned as the container's objects are", i);
        if (i > 0 && object->id() <= previous)
            qFatal("ids out of order at entry %d", i);
        previous = object->id();
    }
}
