#include "srcs/robots/navigationplanpoint.h"

NavigationPlanPoint::NavigationPlanPoint(double x, double y, double cost)
    : m_x(x)
    , m_y(y)
    , m_cost(cost)
{
}

NavigationPlanPoint::NavigationPlanPoint(const NavigationPlanPoint &other)
    : QObject(nullptr)
    , m_x(other.m_x)
    , m_y(other.m_y)
    , m_cost(other.m_cost)
{
}

NavigationPlanPoint &NavigationPlanPoint::operator=(const NavigationPlanPoint &other)
{
    m_x = other.m_x;
    m_y = other.m_y;
    m_cost = other.m_cost;
    return *this;
}
