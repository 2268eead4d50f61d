#pragma once

#include <QPointer>
#include <QVector>

#include "srcs/items/quadbatchitem.h"

class PathStatus;

// The status points of the fleet's path layout, drawn as one item: a 30 px rounded square each
// at opacity 0.5, coloured by its status (free, blocked, reserved, waiting), black until a known
// status, an unknown status keeping the colour it had; and while shown, each point's id 5 px
// right of and below its middle, upright, above all points. A layout has up to 16 384 points:
// an item per point cost the scene kilobytes each and the renderer a rebuild of its batches
// after each change, and a new layout or status document changes thousands of them in one turn.
// Here a point is four vertices in one of a few shared batches (QuadBatchItem), rebuilt in one
// pass before the next frame. The points take no clicks.
class PathStatusItem : public QuadBatchItem
{
    Q_OBJECT
    Q_PROPERTY(PathStatus *status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool idsShown READ idsShown WRITE setIdsShown NOTIFY idsShownChanged)
    // What the next frame draws.
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pointCountChanged)

public:
    // The side of a point's square in scene pixels, as its picture is drawn, and where its id
    // lies from its middle.
    static constexpr qreal PointSize = 30;
    static constexpr qreal IdShift = 5;

    // The colours by status, then the one before any known status.
    enum Batch { Free, Blocked, Reserved, Waiting, Unknown, Ids, BatchCount };

    // A point as the last build drew it: its id, its middle in scene pixels, its colour's batch,
    // and its id's middle while the ids are shown.
    struct Shown
    {
        int id = 0;
        QPointF centre;
        Batch colour = Unknown;
    };

    explicit PathStatusItem(QQuickItem *parent = nullptr);
    ~PathStatusItem() override;

    PathStatus *status() const { return m_status; }
    void setStatus(PathStatus *status);
    bool idsShown() const { return m_idsShown; }
    void setIdsShown(bool shown);
    int pointCount() const { return m_shown.size(); }
    // What the last build drew, in the layout's order.
    const QVector<Shown> &shown() const { return m_shown; }
    // The name of the colour a batch draws.
    static QString colourName(Batch colour);

signals:
    void statusChanged();
    void idsShownChanged();
    void pointCountChanged();

protected:
    bool labelsShown() const override { return m_idsShown; }
    void updatePolish() override;

private:
    void newLayout();

    QPointer<PathStatus> m_status;
    bool m_idsShown = false;
    // The colour each point of the layout showed last, kept for a status outside 0 to 3.
    QVector<Batch> m_colours;
    QVector<Shown> m_shown;
};
