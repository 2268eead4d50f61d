#pragma once

#include <QList>

class QObject;

// Objects that have left a model, deleted a slice of about 8 ms a turn, as the scene makes its
// items: each deletion also tears down the object's wrapper in the scene's script engine and
// the connections of its item, and a site's thousands deleted at once held the window. What is
// left goes with the deletion itself, which its owner holds.
class SlicedDeletion
{
public:
    // The turns run while `owner` lives.
    explicit SlicedDeletion(QObject *owner) : m_owner(owner) {}
    ~SlicedDeletion();
    SlicedDeletion(const SlicedDeletion &) = delete;
    SlicedDeletion &operator=(const SlicedDeletion &) = delete;

    // Takes the object, which is deleted on a later turn.
    void add(QObject *object);

private:
    void deleteSome();

    QObject *const m_owner;
    QList<QObject *> m_gone;
};
