#pragma once

#include "srcs/base/documentlimits.h"
#include "srcs/base/slicedeletion.h"
#include "srcs/base/logging.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVariantList>

class PathStatusData;

// The live state of the fleet's path network: the layout document gives the status nodes,
// the status document their states. Every layout replaces all nodes: the old ones leave at
// once (PathStatusData::removed()) and are deleted on the turns after, about 8 ms a turn, as
// their deletion tears down their wrappers of the scene's script engine too, thousands of them.
class PathStatus : public QObject
{
    Q_OBJECT

public:
    explicit PathStatus(QObject *parent = nullptr);
    ~PathStatus() override;

    // The process's instance: the one made last and not yet destroyed.
    static PathStatus *instance();

    // {"DATA": [{"id", "x", "y", "path", "pose"}, ...]}; the bytes of the layout held change
    // nothing.
    void setLayout(const char *data, unsigned int size);
    // {"STATUS": [{"id", "sts", "rId"}, ...]}
    void setStatus(const char *data, unsigned int size);
    // The nodes as PathStatusData*, ascending id.
    Q_INVOKABLE QVariantList layout() const;
    // The same, for the code that draws them.
    const QMap<int, PathStatusData *> &nodes() const { return m_nodes; }
    // Every point gone (deleted on later turns) and an empty layout announced; the next layout
    // is read whatever its bytes.
    void clear();

signals:
    // Every point was replaced (or, first, deleted with none yet in their place): layout()
    // holds the new ones. The points come on their own, not as a list the signal carries: each
    // scene handler of it would have its thousands wrapped for the script engine in the
    // document's turn, where the engine may then collect its garbage as well.
    void layoutChanged();
    // A status document was read: the statuses of many nodes may have changed at once, which
    // each node tells as well.
    void statusesChanged();

private:
    QMap<int, PathStatusData *> m_nodes;
    // The points of layouts gone, waiting for their deletion; beyond a layout's worth, the
    // oldest are deleted at once.
    SlicedDeletion m_gone{this, DocumentLimits::MaxPathNodes};
    // The bytes of the layout held, if one is.
    QByteArray m_layoutBytes;
    bool m_hasLayout = false;
    RepeatedWarning m_invalidLayout;
    RepeatedWarning m_invalidStatus;
    RepeatedWarning m_unknownNode;
};
