#pragma once

#include <QPointer>
#include <QQuickItem>

class QuadBatchItem;

// Draws the lifted batches of a QuadBatchItem (its `layer`), as an item of its own, so that the
// items placed between the two lie over the rest of that drawing and under these batches: the
// selected station's marker over every station's picture and under the stations' ids. It lies
// where its drawing item lies, with the same size and coordinates.
class QuadBatchLayer : public QQuickItem
{
    Q_OBJECT

public:
    explicit QuadBatchLayer(QQuickItem *parent = nullptr);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    friend class QuadBatchItem;
    QPointer<QuadBatchItem> m_source;
    // Another drawing item's nodes are dropped.
    bool m_renew = false;
};
