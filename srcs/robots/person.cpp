#include "srcs/robots/person.h"

#include "srcs/base/modelvalue.h"

Person::Person()
    : Pose(nullptr)
{
}

void Person::setSelected(bool selected)
{
    updateProperty(this, m_selected, selected, &Person::selectedChanged);
}

void Person::setId(int id)
{
    updateProperty(this, m_id, id, &Person::idChanged);
}
