#pragma once

#include <QPointer>

#include "srcs/items/quadbatchitem.h"

class NavAreaContainer;

// The corners of the navigation areas, of the site's and of the one being drawn, drawn as one
// item: a disc with its id each, the selected corner dark green, in shared batches
// (QuadBatchItem). A site may hold thousands of corners. The layer (NavAreaVis.qml) asks it
// which corner lies under the pointer.
class NavAreaCornersItem : public QuadBatchItem
{
    Q_OBJECT
    Q_PROPERTY(NavAreaContainer *areas READ areas WRITE setAreas NOTIFY areasChanged)
    Q_PROPERTY(QObject *currentCorner READ currentCorner WRITE setCurrentCorner NOTIFY currentCornerChanged)
    // What the next frame draws.
    Q_PROPERTY(int cornerCount READ cornerCount NOTIFY cornerCountChanged)

public:
    // The side of a corner's disc in scene pixels, as its picture is drawn.
    static constexpr qreal CornerSize = 40;

    explicit NavAreaCornersItem(QQuickItem *parent = nullptr);
    ~NavAreaCornersItem() override;

    NavAreaContainer *areas() const { return m_areas; }
    void setAreas(NavAreaContainer *areas);
    QObject *currentCorner() const { return m_currentCorner; }
    void setCurrentCorner(QObject *corner);
    int cornerCount() const { return m_cornerCount; }

    // The corner whose disc lies under the point, the topmost; null where none does.
    Q_INVOKABLE QObject *cornerAt(qreal x, qreal y) const;

    enum Batch { Corners, CurrentCorner, Ids, BatchCount };

signals:
    void areasChanged();
    void currentCornerChanged();
    void cornerCountChanged();

protected:
    void updatePolish() override;

private:
    void watch();

    QPointer<NavAreaContainer> m_areas;
    QPointer<QObject> m_currentCorner;
    int m_cornerCount = 0;
};
