#pragma once

#include <QQueue>

class QObject;

// Objects that have left a model, deleted a slice of about 8 ms a turn, as the scene makes its
// items: each deletion also tears down the object's wrapper in the scene's script engine and
// the connections of its item, and a site's thousands deleted at once held the window. What is
// left goes with the deletion itself, which its owner holds.
//
// The oldest go first. An object with a parent searches its parent's children from the front
// when it is deleted, and they hold the objects in the order they came: deleting the newest
// first made draining the queue quadratic. At most `bound` objects wait: a peer that replaces
// its documents faster than the slices drain them would otherwise have the queue grow without
// end, so beyond the bound the oldest is deleted at once, in the turn that gives the new one.
class SlicedDeletion
{
public:
    // The turns run while `owner` lives.
    SlicedDeletion(QObject *owner, int bound);
    ~SlicedDeletion();
    SlicedDeletion(const SlicedDeletion &) = delete;
    SlicedDeletion &operator=(const SlicedDeletion &) = delete;

    // Takes the object, which is deleted on a later turn, or the oldest waiting at once.
    void add(QObject *object);
    // How many objects wait.
    int waiting() const { return m_gone.size(); }

private:
    void deleteSome();

    QObject *const m_owner;
    const int m_bound;
    QQueue<QObject *> m_gone;
};
