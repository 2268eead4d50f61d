#include "srcs/items/quadbatchlayer.h"

#include "srcs/items/quadbatchitem.h"

#include <QSGNode>

#include <utility>

QuadBatchLayer::QuadBatchLayer(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

QSGNode *QuadBatchLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (std::exchange(m_renew, false)) {
        delete old;
        old = nullptr;
    }
    if (!m_source || !window()) {
        delete old;
        return nullptr;
    }
    return m_source->layerNode(old, window());
}
