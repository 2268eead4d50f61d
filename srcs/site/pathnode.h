#pragma once

#include <QObject>
#include <QPointF>

class Path;

// One node of a path: a point in map metres. Its path owns it; the scene draws it as an item
// and a line ending at it, and marks both here so that it makes each only once.
class PathNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(bool hasUIElement READ hasUIElement WRITE setHasUIElement NOTIFY hasUIElementChanged)
    Q_PROPERTY(bool hasLineElement READ hasLineElement WRITE setHasLineElement NOTIFY hasLineElementChanged)
    Q_PROPERTY(Path *path READ path CONSTANT)
    Q_PROPERTY(int navAreaId READ navAreaId WRITE setNavAreaId NOTIFY navAreaIdChanged)

public:
    PathNode(int id, Path *path);
    ~PathNode() override;

    int id() const { return m_id; }
    // Logs the change and signals even when the id stays.
    void setId(int id);
    QPointF position() const { return m_position; }
    // Signals only when the position moves beyond the fuzzy comparison of points.
    void setPosition(const QPointF &position);
    bool hasUIElement() const { return m_hasUIElement; }
    void setHasUIElement(bool hasUIElement);
    bool hasLineElement() const { return m_hasLineElement; }
    void setHasLineElement(bool hasLineElement);
    Path *path() const { return m_path; }
    // The index of the navigation area that holds the node, -1 for none; set when the
    // network is written.
    int navAreaId() const { return m_navAreaId; }
    void setNavAreaId(int navAreaId);

    // Moves the node onto a goal pose within reach, else onto the first other node within reach.
    Q_INVOKABLE void snap();

signals:
    void idChanged();
    void positionChanged(QPointF position);
    void hasUIElementChanged(bool hasUIElement);
    void hasLineElementChanged(bool hasLineElement);
    // Its path's width changed; the path tells it.
    void corridorWidthChanged(double corridorWidth);
    void navAreaIdChanged();
    void removed();

private:
    int m_id;
    QPointF m_position;
    bool m_hasUIElement = false;
    bool m_hasLineElement = false;
    Path *const m_path;
    int m_navAreaId = -1;
};
