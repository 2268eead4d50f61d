#pragma once

#include <QPointer>
#include <QVariantMap>

#include "srcs/items/quadbatchitem.h"

class Path;
class PathNetwork;
class PathNode;

// The path network drawn as one item: every segment's band and direction arrows and, in the
// editor, every node's disc with its id and every segment's corridor handle, in shared batches
// (QuadBatchItem). The layer (PathNetworkVis.qml) asks it what lies under the pointer.
class PathNetworkItem : public QuadBatchItem
{
    Q_OBJECT
    Q_PROPERTY(PathNetwork *network READ network WRITE setNetwork NOTIFY networkChanged)
    // Segments as thick as their corridors, else as a thin band.
    Q_PROPERTY(bool corridorShown READ corridorShown WRITE setCorridorShown NOTIFY corridorShownChanged)
    // The nodes' discs, in the editor.
    Q_PROPERTY(bool nodesShown READ nodesShown WRITE setNodesShown NOTIFY nodesShownChanged)
    // Each node's id on its disc.
    Q_PROPERTY(bool idsShown READ idsShown WRITE setIdsShown NOTIFY idsShownChanged)
    // The corridor handles, in the editor's pointer sub-mode.
    Q_PROPERTY(bool handlesShown READ handlesShown WRITE setHandlesShown NOTIFY handlesShownChanged)
    // The selected node, drawn green.
    Q_PROPERTY(QObject *currentNode READ currentNode WRITE setCurrentNode NOTIFY currentNodeChanged)
    // What the next frame draws: segments, and discs while the nodes are shown.
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY countsChanged)
    Q_PROPERTY(int nodeCount READ nodeCount NOTIFY countsChanged)

public:
    // Sizes in scene pixels, as the pictures are drawn.
    static constexpr qreal NodeSize = 60;
    static constexpr qreal HandleSize = 50;
    static constexpr qreal BandThickness = 20;

    explicit PathNetworkItem(QQuickItem *parent = nullptr);
    ~PathNetworkItem() override;

    PathNetwork *network() const { return m_network; }
    void setNetwork(PathNetwork *network);
    bool corridorShown() const { return m_corridorShown; }
    void setCorridorShown(bool shown);
    bool nodesShown() const { return m_nodesShown; }
    void setNodesShown(bool shown);
    bool idsShown() const { return m_idsShown; }
    void setIdsShown(bool shown);
    bool handlesShown() const { return m_handlesShown; }
    void setHandlesShown(bool shown);
    QObject *currentNode() const { return m_currentNode; }
    void setCurrentNode(QObject *node);
    int segmentCount() const { return m_segmentCount; }
    int nodeCount() const { return m_nodeCount; }

    // The node whose disc lies under the point, the topmost; null where none does or the
    // nodes are not shown.
    Q_INVOKABLE QObject *nodeAt(qreal x, qreal y) const;
    // The corridor handle under the point, the topmost: its "path", the segment's "thickness"
    // in pixels and its "angle" in radians (the segment's direction, y downwards). Empty where
    // none lies or the handles are not shown.
    Q_INVOKABLE QVariantMap handleAt(qreal x, qreal y) const;
    // Builds the whole network again for the next frame.
    Q_INVOKABLE void rebuild() { restructure(); }

    // In the order drawn.
    enum Batch {
        Bands,
        SelectedBands,
        OneWayArrows,
        TwoWayArrows,
        ExpressArrows,
        SelectedOneWayArrows,
        SelectedTwoWayArrows,
        SelectedExpressArrows,
        Handles,
        SelectedHandles,
        Discs,
        SelectedDiscs,
        CurrentDisc,
        Ids,
        BatchCount
    };

signals:
    void networkChanged();
    void corridorShownChanged();
    void nodesShownChanged();
    void idsShownChanged();
    void handlesShownChanged();
    void currentNodeChanged();
    void countsChanged();

protected:
    void updatePolish() override;
    bool labelsShown() const override { return m_nodesShown && m_idsShown; }

private:
    // Every path and node tells of its changes; a connection made once stays until either goes.
    void watch();
    qreal thickness(const Path *path) const;
    void segment(const Path *path, const PathNode *n0, const PathNode *n1);

    QPointer<PathNetwork> m_network;
    bool m_corridorShown = false;
    bool m_nodesShown = false;
    bool m_idsShown = false;
    bool m_handlesShown = false;
    QPointer<QObject> m_currentNode;
    int m_segmentCount = 0;
    int m_nodeCount = 0;
};
