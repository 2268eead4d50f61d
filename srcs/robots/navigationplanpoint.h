#pragma once

#include <QMetaType>
#include <QObject>
#include <QVector>

// One point of a robot's navigation plan: map-frame metres and the planner's cost there.
// Travels by value through queued connections; a copy is a new parentless object.
class NavigationPlanPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double cost READ cost WRITE setCost)

public:
    explicit NavigationPlanPoint(double x = 0, double y = 0, double cost = 0);
    NavigationPlanPoint(const NavigationPlanPoint &other);
    NavigationPlanPoint &operator=(const NavigationPlanPoint &other);

    double x() const { return m_x; }
    double y() const { return m_y; }
    double cost() const { return m_cost; }
    void setX(double x) { m_x = x; }
    void setY(double y) { m_y = y; }
    void setCost(double cost) { m_cost = cost; }

private:
    double m_x;
    double m_y;
    double m_cost;
};

using NavigationPlan = QVector<NavigationPlanPoint>;

Q_DECLARE_METATYPE(NavigationPlanPoint)
Q_DECLARE_METATYPE(NavigationPlan)
