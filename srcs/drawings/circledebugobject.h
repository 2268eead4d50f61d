#pragma once

#include "srcs/drawings/debugobject.h"

// A circle around (x, y): its border lineWidth metres wide in the object's colour, its inside
// in fillColor.
class CircleDebugObject : public DebugObject
{
    Q_OBJECT
    Q_PROPERTY(double x READ x NOTIFY dataChanged)
    Q_PROPERTY(double y READ y NOTIFY dataChanged)
    Q_PROPERTY(double radius READ radius NOTIFY dataChanged)
    Q_PROPERTY(double lineWidth READ lineWidth NOTIFY dataChanged)
    Q_PROPERTY(QString fillColor READ fillColor NOTIFY dataChanged)

public:
    CircleDebugObject(const QString &key, int robotId, const QString &cs)
        : DebugObject(CircleType, key, robotId, cs)
    {
    }

    double x() const { return m_x; }
    double y() const { return m_y; }
    double radius() const { return m_radius; }
    double lineWidth() const { return m_lineWidth; }
    QString fillColor() const { return m_fillColor; }

    void setCircle(double x, double y, double radius, double lineWidth, const QString &fillColor)
    {
        m_x = x;
        m_y = y;
        m_radius = radius;
        m_lineWidth = lineWidth;
        m_fillColor = fillColor;
    }

private:
    double m_x = 0;
    double m_y = 0;
    double m_radius = 0;
    double m_lineWidth = 0;
    QString m_fillColor = QStringLiteral("red");
};
