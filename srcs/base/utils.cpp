#include "srcs/base/utils.h"

#include "srcs/base/logging.h"
#include "srcs/base/platform.h"

#include <QQuickItem>

Utils::Utils(QObject *parent)
    : QObject(parent)
{
}

void Utils::showInFolder(const QString &path)
{
    Platform::instance()->showInFolder(path);
}

void Utils::defineLinks(const QString &name, const QJSValue &links)
{
    ItemLinks::Set set;
    const int n = links.property(QStringLiteral("length")).toInt();
    for (int i = 0; i + 1 < n; i += 2) {
        const QJSValue handler = links.property(quint32(i + 1));
        if (!handler.isCallable()) {
            qCWarning(lcMaps) << "Links" << name << ": no function for" << links.property(quint32(i)).toString();
            continue;
        }
        set.push_back({QMetaObject::normalizedSignature(links.property(quint32(i)).toString().toLatin1().constData()),
                       handler});
    }
    // An item keeps a pointer to its set: a set is defined once and never replaced.
    if (!m_links.contains(name))
        m_links.insert(name, set);
}

void Utils::follow(QObject *item, QObject *to, const QString &name)
{
    const auto it = m_links.find(name);
    if (to && it == m_links.end()) {
        qCWarning(lcMaps) << "No links defined as" << name;
        to = nullptr;
    }
    ItemLinks::follow(item, to, to ? &it.value() : nullptr);
}

QQuickItem *Utils::itemAt(QQuickItem *layer, qreal x, qreal y, const QString &part, qreal half) const
{
    if (!layer)
        return nullptr;
    const QByteArray partName = part.toLatin1();
    const QList<QQuickItem *> children = layer->childItems();
    // Drawn in the order of the list: the last one lies on top.
    for (int i = children.size() - 1; i >= 0; --i) {
        QQuickItem *child = children.at(i);
        if (!child->isVisible() || !child->isEnabled() || child->opacity() <= 0)
            continue;
        if (partName.isEmpty()) {
            if (qAbs(x - child->x()) <= half && qAbs(y - child->y()) <= half)
                return child;
            continue;
        }
        auto *area = child->property(partName.constData()).value<QQuickItem *>();
        if (area && area->contains(area->mapFromItem(layer, QPointF(x, y))))
            return child;
    }
    return nullptr;
}
