#pragma once

#include "srcs/items/framewatch.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSGGeometry>
#include <QString>
#include <QVector>

#include <utility>

class QuadBatchLayer;

// An item that draws thousands of small shapes (the discs, bands and labels of a site's
// network) as textured quads in a few shared batches, one picture each, rebuilt in one pass
// when anything they show changes. An item per shape costs the scene tens of kilobytes and its
// own bindings; here a shape is a few vertices. A subclass calls schedule() on a change, or
// restructure() when the objects it shows came or went, and in updatePolish() fills the batches
// in scene pixels (x = metres * pixelsPerMetre, y upwards) and calls built().
class QuadBatchItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(qreal pixelsPerMetre READ pixelsPerMetre WRITE setPixelsPerMetre NOTIFY pixelsPerMetreChanged)
    // The labels stand upright on a turned map: they turn by this, in degrees.
    Q_PROPERTY(qreal idRotation READ idRotation WRITE setIdRotation NOTIFY idRotationChanged)
    // A change not yet built into the next frame, or whose pointer bounds are not yet on screen.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // Where the window shows the shapes that take the pointer; empty while none is shown. A
    // build's bounds come once the frame that draws it is on screen: set during the window's
    // polish, they would move the item that takes the pointer there, which asks the window for
    // another frame, and the GUI thread would wait for the render thread to draw the first.
    Q_PROPERTY(QRectF pointerBounds READ pointerBounds NOTIFY pointerBoundsChanged)
    // The item that draws the lifted batches, when there is one: what lies between the two
    // items lies over the other batches and under these.
    Q_PROPERTY(QuadBatchLayer *layer READ layer WRITE setLayer NOTIFY layerChanged)

public:
    using Vertices = QVector<QSGGeometry::TexturedPoint2D>;
    // A quad's corners in Vertices (quad()); the renderer draws it as two triangles of six indices.
    static constexpr int QuadVertices = 4;

    // A batch's picture: a picture of the resources, or the labels' digits (Labels). Batches
    // draw in their order.
    struct Batch
    {
        QString picture;
        qreal opacity = 1;
        // The picture repeats along the quads' first axis.
        bool repeats = false;
        // Drawn by the item's layer, when it has one.
        bool lifted = false;
    };
    static const QString Labels;

    ~QuadBatchItem() override;

    qreal pixelsPerMetre() const { return m_pixelsPerMetre; }
    void setPixelsPerMetre(qreal pixelsPerMetre);
    qreal idRotation() const { return m_idRotation; }
    void setIdRotation(qreal degrees);
    bool pending() const { return m_pending; }
    QRectF pointerBounds() const { return m_pointerBounds; }
    QuadBatchLayer *layer() const;
    void setLayer(QuadBatchLayer *layer);

    // A quad from its corner `o` along `ex` and `ey`, its picture from (u0, v0) to (u1, v1);
    // none where a corner is not a finite float.
    static void quad(Vertices &vertices, const QPointF &o, const QPointF &ex, const QPointF &ey, qreal u0, qreal v0,
                     qreal u1, qreal v1);

signals:
    void pixelsPerMetreChanged();
    void idRotationChanged();
    void pendingChanged();
    void pointerBoundsChanged();
    void layerChanged();

protected:
    QuadBatchItem(const QVector<Batch> &batches, QQuickItem *parent);

    // Builds the batches again for the next frame, or for the one after the frame the render
    // thread is drawing (FrameWatch).
    void schedule();
    // The same, and the objects shown are to be watched again (watchDue()).
    void restructure();
    // True once after restructure(): the subclass connects to the objects it shows.
    bool watchDue() { return std::exchange(m_watch, false); }
    // Does the labels turn.
    virtual bool labelsShown() const { return true; }
    // The picture a batch draws, asked for once, when the batch first has quads: by default its
    // picture of the resources, or the labels' digits.
    virtual QImage batchPicture(int batch);

    QPointF scenePoint(const QPointF &metres) const;
    Vertices &vertices(int batch) { return m_vertices[batch]; }
    // Room for this many quads more in a batch, asked for once before a build adds them: a
    // batch of a site at the caps grown quad by quad copies megabytes and touches fresh memory
    // at each step.
    void reserve(int batch, int quads) { m_vertices[batch].reserve(m_vertices[batch].size() + QuadVertices * quads); }
    // The same for that many labels of numbers of as many digits as `largest` at most.
    void reserveLabels(int batch, int labels, int largest) { reserve(batch, labels * QString::number(largest).size()); }
    // Empties the batches and the pointer's bounds, for a build.
    void clearBatches();
    // A number's digits centred on the point, in the application's font, upright on the map.
    void label(int batch, const QPointF &centre, int number);
    // A square of this side about the centre takes the pointer.
    void reach(const QPointF &centre, qreal side);
    // What was built goes to the next frame.
    void built();

    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    friend class QuadBatchLayer;
    // The layer's nodes for the next frame (the render thread's sync, the GUI thread waiting).
    QSGNode *layerNode(QSGNode *old, QQuickWindow *window);
    QSGNode *newRoot() const;
    // Puts a batch into the holder of a tree of this item's or its layer's: its quads, or none
    // where it is not drawn there.
    void fill(QSGNode *root, int batch, QQuickWindow *window, bool drawn);
    // The layer came or went: the lifted batches go to the tree that draws them now.
    void liftedMoved();
    // Asks the window for the build and the frame that shows it.
    void ask();
    // The window showed a frame: the bounds of the build it drew are published.
    void frameShown();
    void publishBounds(const QRectF &bounds);
    // Not pending once the last build is built and its bounds are published.
    void settle();
    struct Glyphs;
    const Glyphs &glyphs();

    const QVector<Batch> m_batches;
    QVector<Vertices> m_vertices;
    // The batches as the last build left them, and which the last builds changed since the
    // renderer took them: a drag changes the few shapes of one path, and the renderer uploads
    // again only the batches that changed.
    QVector<Vertices> m_last;
    QVector<bool> m_changed;
    bool m_fresh = false;
    QPointer<QuadBatchLayer> m_layer;
    // A build not yet taken by the layer's tree.
    bool m_layerFresh = false;
    Glyphs *m_glyphs = nullptr;
    qreal m_pixelsPerMetre = 100;
    qreal m_idRotation = 0;
    bool m_pending = false;
    // A schedule() not yet built.
    bool m_buildDue = false;
    // schedule() asked for the frame that shows the next build.
    bool m_frameAsked = false;
    bool m_watch = true;
    QRectF m_bounds;
    QRectF m_pointerBounds;
    // A build's bounds wait to be published (GUI thread). The sync that takes them to the
    // renderer (the GUI thread waiting) sets the bounds taken and after how many frames drawn
    // they are on screen.
    bool m_boundsDue = false;
    bool m_boundsTaken = false;
    QRectF m_takenBounds;
    unsigned m_shownAfter = 0;
    FrameWatch m_frames;
};
