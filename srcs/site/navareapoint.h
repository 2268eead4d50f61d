#pragma once

#include <QObject>
#include <QPointF>
#include <QVariant>

class NavArea;

// A corner of a navigation area, in map metres. Its area owns it.
class NavAreaPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(bool hasUIElement READ hasUIElement WRITE setHasUIElement NOTIFY hasUIElementChanged)
    Q_PROPERTY(QVariant area READ area CONSTANT)

public:
    // Without a parent (the scene sees it) but owned by the area and kept from QML's collector.
    NavAreaPoint(int id, const QPointF &position, NavArea *area);
    ~NavAreaPoint() override;

    QPointF position() const { return m_position; }
    void setPosition(const QPointF &position);
    int id() const { return m_id; }
    bool hasUIElement() const { return m_hasUIElement; }
    void setHasUIElement(bool hasUIElement);
    QVariant area() const;
    NavArea *owner() const { return m_area; }

signals:
    void positionChanged();
    void idChanged();
    void hasUIElementChanged(bool hasUIElement);
    void removed();

private:
    NavArea *const m_area;
    QPointF m_position;
    const int m_id;
    bool m_hasUIElement = false;
};
