#pragma once

#include <QByteArray>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVector>

// Calls, for a scene item, the script functions that the signals of the object it follows
// stand for, each with the item as its one argument.
//
// For the items of site objects, of which a site has thousands: a connection that the script
// engine makes keeps a few objects of the engine's alive for each item, and a method of the
// item's that a signal calls keeps a function object of its own; the engine's garbage
// collector visits all of them on every run. The functions here are shared by every item of
// a kind, and the connections are made outside the engine, so an item keeps none.
class ItemLinks : public QObject
{
    Q_OBJECT

public:
    struct Link
    {
        QByteArray signal; // normalised signature, "poseChanged()"
        QJSValue handler;
    };
    using Set = QVector<Link>;

    // Leaves what `item` followed and, with `to`, follows its signals of `set` (which must
    // outlive the item's following).
    static void follow(QObject *item, QObject *to, Set *set);

private:
    explicit ItemLinks(QObject *item);
    Q_SLOT void fire();

    QObject *m_item;
    QPointer<QObject> m_followed;
    Set *m_set = nullptr;
    // The signal index of each link of the set, on the followed object's class.
    QVector<int> m_signals;
};
