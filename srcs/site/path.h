#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QVector>

class GoalPoseGrid;
class PathNetwork;
class PathNode;
namespace PathNetworkDocument {
class Writer;
}

// One path of the network: a polyline of nodes in driving order with a direction type and a
// corridor width. The network owns its paths, a path its nodes.
class Path : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(PathType pathType READ pathType WRITE setPathType NOTIFY pathTypeChanged)
    Q_PROPERTY(double corridorWidth READ corridorWidth WRITE setCorridorWidth NOTIFY corridorWidthChanged)
    // Set by the scene on the path of the selected node, whose items it draws above the
    // others: an item follows its own path's mark, so selecting a node touches the items of
    // two paths, not those of the whole network.
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected NOTIFY selectedChanged)

public:
    enum PathType { PathType_OneWay = 0, PathType_TwoWay = 1, PathType_OneWayExpress = 2 };
    Q_ENUM(PathType)

    // Only widths above this are taken.
    static constexpr double MinimumCorridorWidth = 0.8;

    Path(int id, PathNetwork *network);
    ~Path() override;

    int id() const { return m_id; }
    int count() const { return m_nodes.size(); }
    PathType pathType() const { return m_pathType; }
    void setPathType(PathType pathType);
    double corridorWidth() const { return m_corridorWidth; }
    // Refuses widths of 0.8 and less and anything that is not a finite number, silently.
    void setCorridorWidth(double corridorWidth);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    Q_INVOKABLE QList<QObject *> nodes() const;
    const QList<PathNode *> &nodeList() const { return m_nodes; }
    // Appends a node numbered count + 1.
    Q_INVOKABLE PathNode *addNode(double x, double y);
    // The other nodes keep their ids; below two nodes the network removes the whole path.
    Q_INVOKABLE void removeNode(PathNode *node);
    void removeNodes(const QList<PathNode *> &nodes);
    // Puts a node halfway to the node's successor (for the last node: between it and its
    // predecessor), renumbers all nodes 1 to n and returns the new one; null when it cannot.
    Q_INVOKABLE PathNode *insertNode(PathNode *node);
    Q_INVOKABLE int indexOf(PathNode *node) const;
    // Turns the driving direction; the nodes are made afresh, numbered 1 to n.
    Q_INVOKABLE void reverse();
    // True for an inner node of this path.
    Q_INVOKABLE bool isSplitAllowedAt(PathNode *node) const;
    Q_INVOKABLE PathNode *find(int nodeId) const;

    void appendNodes(const QVector<QPointF> &points);
    // The last point ends up first; then every node is renumbered 1 to n.
    void prependNodes(const QVector<QPointF> &points);
    void clearNodes();
    // Same node count, and per index the same id and position.
    bool isEqual(const QVector<QPointF> &positions) const;
    void resetNavAreaIds();
    // Writes the path as a "path" element with the given id, each node naming the goal pose
    // at it.
    void save(PathNetworkDocument::Writer &xml, int index, const GoalPoseGrid &goalPoses) const;
    void print() const;

signals:
    void pathChanged(QVariant path);
    void countChanged(int count);
    void pathTypeChanged();
    void corridorWidthChanged(double corridorWidth);
    void nodesChanged();
    void selectedChanged();
    // Anything the path shows changed: its type, width, selection or nodes, or a node's position
    // or id. One signal a path, so that a drawing of thousands of nodes connects once a path.
    void drawingChanged();

private:
    PathNode *newNode(int id, const QPointF &position);
    void announceNodes();
    void rebuild(const QVector<QPointF> &positions);
    QVector<QPointF> positions() const;

    const int m_id;
    PathType m_pathType = PathType_OneWay;
    double m_corridorWidth = 1.0;
    bool m_selected = false;
    QList<PathNode *> m_nodes;
    PathNetwork *const m_network;
};

Q_DECLARE_METATYPE(Path *)
