#pragma once

#include "rpc/serialization/serializable.h"

#include <QList>
#include <QString>

namespace zel {
namespace rpc {
namespace serialization {

// A named record: its stream form is the type name with version ("mapData_1.0") followed
// by each child's stream form, in the order the derived record added them. The children
// are members of the derived record and are not owned here.
class Complex : public Serializable
{
public:
    explicit Complex(const QString &typeName);
    ~Complex() override;

    QString typeName() const { return m_typeName; }

protected:
    // Copying a record must not share the source's members: a derived record copies its
    // members and registers its own children again, so the child list is not copied.
    Complex(const Complex &other);
    Complex &operator=(const Complex &other);

    void addChild(Serializable *child);

    void serialize(QDataStream &stream) const override;
    void deserialize(QDataStream &stream) override;

private:
    QString m_typeName;
    QList<Serializable *> m_children;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
