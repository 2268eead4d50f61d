#pragma once

// Machinery shared by every component: binding to a connection by identity, rebinding and
// unbinding, and the implementation base that keeps the stored data under its own mutex.

#include "api2/comid.h"
#include "api2/veldoexception.h"
#include "api2/workerthread.h"

#include <QMutex>
#include <QMutexLocker>

namespace zel {
namespace veldo {
namespace api2 {
namespace detail {

// The implementation side of a component: owner, mutex and the reader interface it realises.
template <typename Owner, typename Reader>
class ComponentImpl : public Reader
{
public:
    explicit ComponentImpl(Owner *owner, QMutex::RecursionMode mode = QMutex::Recursive)
        : owner(owner), mutex(mode)
    {
    }

    Owner *const owner;
    QMutex mutex;
};

// Unregister from the connection held so far, take the new identity, register with it.
// The identity is guarded by the component's mutex, but the worker thread is called without
// it: the worker takes its data mutex first and the component's mutex inside, so holding the
// component's mutex here could deadlock against a store.
template <typename Remove>
void unbind(const ComId &bound, QMutex &mutex, Remove remove)
{
    ComId old;
    {
        QMutexLocker locker(&mutex);
        old = bound;
    }
    try {
        remove(WorkerThread::instance(old));
    } catch (const VeldoException &) {
        // Nothing to leave: the old connection is gone or there was none.
    }
}

template <typename Remove, typename Add>
void rebind(ComId &bound, QMutex &mutex, const ComId &id, Remove remove, Add add)
{
    unbind(bound, mutex, remove);
    {
        QMutexLocker locker(&mutex);
        bound = id;
    }
    if (!id.isNull())
        add(WorkerThread::instance(id));
}

// The constructors bind quietly: an identity that names no connection yet is simply kept.
template <typename Bind>
void bindQuietly(Bind bind)
{
    try {
        bind();
    } catch (const VeldoException &) {
    }
}

// The identity a send operation should use, read under the component's mutex.
inline ComId boundId(const ComId &bound, QMutex &mutex)
{
    QMutexLocker locker(&mutex);
    return bound;
}

} // namespace detail
} // namespace api2
} // namespace veldo
} // namespace zel

// Declares the constructor, destructor and setComId of a component class whose
// implementation pointer is d, and defines them with its worker-thread add and remove
// operations. Used in the component's .cpp file.
#define ZEL_API2_SINGLE_LIST_COMPONENT(Class, Impl, add, remove)                                            \
    Class::Class(const ComId &id)                                                                            \
        : d(new Impl(this))                                                                                  \
    {                                                                                                        \
        detail::bindQuietly([&] { setComId(id); });                                                          \
    }                                                                                                        \
    Class::~Class()                                                                                          \
    {                                                                                                        \
        detail::unbind(comId, d->mutex, [this](WorkerThread *w) { w->remove(d); });                          \
        delete d;                                                                                            \
        d = nullptr;                                                                                         \
    }                                                                                                        \
    void Class::setComId(const ComId &id)                                                                    \
    {                                                                                                        \
        detail::rebind(                                                                                      \
            comId, d->mutex, id, [this](WorkerThread *w) { w->remove(d); }, [this](WorkerThread *w) { w->add(d); }); \
    }
