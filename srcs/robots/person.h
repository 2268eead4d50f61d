#pragma once

#include "srcs/base/pose.h"

// One person the robot's person tracker sees: its pose (phi always 0), the tracker's id, and
// whether the robot follows it.
class Person : public Pose
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged)

public:
    Person();

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    int id() const { return m_id; }
    void setId(int id);

signals:
    void idChanged();
    void selectedChanged();

private:
    int m_id = -1;
    bool m_selected = false;
};

Q_DECLARE_METATYPE(Person *)
