#pragma once

// Checks shared by the fuzz targets of the fleet's edited objects (goal poses, stations): the
// container's listing is in strictly ascending id order, matches its count and its lookup by
// id, and every object belongs to the container.

#include <QCoreApplication>
#include <QObject>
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

template <typename T, typename Container>
void checkFleetObjects(const Container &container, const QVariantList &listed, T *(Container::*find)(int) const)
{
    if (listed.size() != container.count())
        qFatal("count %d but %d listed", container.count(), int(listed.size()));
    int previous = 0;
    for (int i = 0; i < listed.size(); ++i) {
        T *object = listed.at(i).value<T *>();
        if (!object || (container.*find)(object->id()) != object || object->parent() != &container)
            qFatal("entry %d is not the container's object of its id", i);
        if (i > 0 && object->id() <= previous)
            qFatal("ids out of order at entry %d", i);
        previous = object->id();
    }
}
