#pragma once

#include "srcs/drawings/debugobject.h"

// A straight line from (x0, y0) to (x1, y1), width metres wide.
class LineDebugObject : public DebugObject
{
    Q_OBJECT
    Q_PROPERTY(double x0 READ x0 NOTIFY dataChanged)
    Q_PROPERTY(double y0 READ y0 NOTIFY dataChanged)
    Q_PROPERTY(double x1 READ x1 NOTIFY dataChanged)
    Q_PROPERTY(double y1 READ y1 NOTIFY dataChanged)
    Q_PROPERTY(double width READ width NOTIFY dataChanged)

public:
    LineDebugObject(const QString &key, int robotId, const QString &cs)
        : DebugObject(LineType, key, robotId, cs)
    {
    }

    double x0() const { return m_x0; }
    double y0() const { return m_y0; }
    double x1() const { return m_x1; }
    double y1() const { return m_y1; }
    double width() const { return m_width; }

    void setLine(double x0, double y0, double x1, double y1, double width)
    {
        m_x0 = x0;
        m_y0 = y0;
        m_x1 = x1;
        m_y1 = y1;
        m_width = width;
    }

private:
    double m_x0 = 0;
    double m_y0 = 0;
    double m_x1 = 0;
    double m_y1 = 0;
    double m_width = 0.1;
};
