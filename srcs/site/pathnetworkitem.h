#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QSGGeometry>
#include <QVariantMap>
#include <QVector>

#include <array>

class Path;
class PathNetwork;
class PathNode;

// The path network drawn as one item: every segment's band and direction arrows and, in the
// editor, every node's disc with its id and every segment's corridor handle. A network holds
// thousands of nodes; an item per node and segment cost the scene tens of kilobytes each and
// seconds to make, where here each is a few quads in one of a dozen shared batches, rebuilt
// from the model in one pass when anything in it changes. The layer (PathNetworkVis.qml) asks
// it what lies under the pointer.
//
// In scene pixels, as the rest of the map: x = metres * pixelsPerMetre, y upwards.
class PathNetworkItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(PathNetwork *network READ network WRITE setNetwork NOTIFY networkChanged)
    Q_PROPERTY(qreal pixelsPerMetre READ pixelsPerMetre WRITE setPixelsPerMetre NOTIFY pixelsPerMetreChanged)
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
    // The ids stand upright on a turned map: they turn by this, in degrees.
    Q_PROPERTY(qreal idRotation READ idRotation WRITE setIdRotation NOTIFY idRotationChanged)
    // What the next frame draws: segments, and discs while the nodes are shown.
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY countsChanged)
    Q_PROPERTY(int nodeCount READ nodeCount NOTIFY countsChanged)
    // A change not yet built into the next frame.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // Where the next frame draws the discs and handles that take the pointer; empty while
    // none is shown.
    Q_PROPERTY(QRectF pointerBounds READ pointerBounds NOTIFY pointerBoundsChanged)

public:
    // Sizes in scene pixels, as the pictures are drawn.
    static constexpr qreal NodeSize = 60;
    static constexpr qreal HandleSize = 50;
    static constexpr qreal BandThickness = 20;

    explicit PathNetworkItem(QQuickItem *parent = nullptr);
    ~PathNetworkItem() override;

    PathNetwork *network() const { return m_network; }
    void setNetwork(PathNetwork *network);
    qreal pixelsPerMetre() const { return m_pixelsPerMetre; }
    void setPixelsPerMetre(qreal pixelsPerMetre);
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
    qreal idRotation() const { return m_idRotation; }
    void setIdRotation(qreal degrees);
    int segmentCount() const { return m_segmentCount; }
    int nodeCount() const { return m_nodeCount; }
    bool pending() const { return m_pending; }
    QRectF pointerBounds() const { return m_pointerBounds; }

    // The node whose disc lies under the point, the topmost; null where none does or the
    // nodes are not shown.
    Q_INVOKABLE QObject *nodeAt(qreal x, qreal y) const;
    // The corridor handle under the point, the topmost: its "path", the segment's "thickness"
    // in pixels and its "angle" in radians (the segment's direction, y downwards). Empty where
    // none lies or the handles are not shown.
    Q_INVOKABLE QVariantMap handleAt(qreal x, qreal y) const;
    // Builds the whole network again for the next frame.
    Q_INVOKABLE void rebuild();

    // One quad's two triangles for each shape, in the order drawn.
    using Vertices = QVector<QSGGeometry::TexturedPoint2D>;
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
        // The translucent ones end here.
        Discs,
        SelectedDiscs,
        CurrentDisc,
        Ids,
        BatchCount
    };
    static constexpr int TranslucentBatches = Discs;

signals:
    void networkChanged();
    void pixelsPerMetreChanged();
    void corridorShownChanged();
    void nodesShownChanged();
    void idsShownChanged();
    void handlesShownChanged();
    void currentNodeChanged();
    void idRotationChanged();
    void countsChanged();
    void pendingChanged();
    void pointerBoundsChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    // A change for the next frame; with `watch`, the paths or their nodes changed, so every
    // path and node is watched again.
    void schedule();
    void restructure();
    void watch();
    QPointF scenePoint(const QPointF &metres) const;
    qreal thickness(const Path *path) const;

    QPointer<PathNetwork> m_network;
    qreal m_pixelsPerMetre = 100;
    bool m_corridorShown = false;
    bool m_nodesShown = false;
    bool m_idsShown = false;
    bool m_handlesShown = false;
    QPointer<QObject> m_currentNode;
    qreal m_idRotation = 0;
    int m_segmentCount = 0;
    int m_nodeCount = 0;
    bool m_pending = false;
    QRectF m_pointerBounds;
    bool m_rewatch = true;

    // Built in the GUI thread, taken by the next sync.
    std::array<Vertices, BatchCount> m_vertices;
    bool m_verticesFresh = false;
    // The digits' places in their picture, and their advances, in pixels.
    struct Glyphs;
    Glyphs *glyphs() const;
    mutable Glyphs *m_glyphs = nullptr;
};
