#include "srcs/base/itemlinks.h"

#include "srcs/base/logging.h"

#include <QJSEngine>
#include <QMetaObject>

ItemLinks::ItemLinks(QObject *item)
    : QObject(item)
    , m_item(item)
{
}

void ItemLinks::follow(QObject *item, QObject *to, Set *set)
{
    if (!item)
        return;
    auto *links = item->findChild<ItemLinks *>(QString(), Qt::FindDirectChildrenOnly);
    if (links && links->m_followed)
        QObject::disconnect(links->m_followed, nullptr, links, nullptr);
    if (!to || !set) {
        if (links)
            links->m_followed = nullptr;
        return;
    }
    if (!links)
        links = new ItemLinks(item);
    links->m_followed = to;
    links->m_set = set;
    links->m_signals.resize(set->size());
    static const int fire = staticMetaObject.indexOfSlot("fire()");
    for (int i = 0; i < set->size(); ++i) {
        const int signal = to->metaObject()->indexOfSignal(set->at(i).signal.constData());
        links->m_signals[i] = signal;
        if (signal < 0)
            qCWarning(lcMaps) << "No signal" << set->at(i).signal << "on" << to->metaObject()->className();
        // A signal with two functions is connected once: fire() calls every function of it,
        // and a second connection would call each twice.
        else if (!links->m_signals.mid(0, i).contains(signal))
            QMetaObject::connect(to, signal, links, fire);
    }
}

void ItemLinks::fire()
{
    const int signal = senderSignalIndex();
    QJSEngine *engine = qjsEngine(m_item);
    if (!engine || !m_set)
        return;
    for (int i = 0; i < m_signals.size(); ++i) {
        if (m_signals.at(i) != signal)
            continue;
        // The set's own value: a copy would take a slot of the engine's for each call.
        Link &link = (*m_set)[i];
        const QJSValue result = link.handler.call({engine->toScriptValue(m_item)});
        if (result.isError())
            qCWarning(lcMaps) << "A handler of" << link.signal << "failed:" << result.toString();
    }
}
