#pragma once

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/slicedeletion.h"
#include "srcs/base/logging.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVariantList>
#include <QVector>

#include <optional>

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

    // A point as a layout document gives it.
    struct LayoutPoint
    {
        int id;
        double x;
        double y;
        int pathId;
        int goalPoseId;
    };
    // A point's state as a status document gives it.
    struct PointStatus
    {
        int id;
        int status;
        int robotId;
    };
    // What is read of a document, for setLayout() and setStatus(); none where the document
    // lacks its list. Any thread: a layout of thousands of points is parsed away from the GUI
    // thread.
    using LayoutReading = JsonReader::Reading<std::optional<QVector<LayoutPoint>>>;
    using StatusReading = JsonReader::Reading<std::optional<QVector<PointStatus>>>;
    static LayoutReading readLayout(const QByteArray &data);
    static StatusReading readStatus(const QByteArray &data);

    // {"DATA": [{"id", "x", "y", "path", "pose"}, ...]}; the bytes of the layout held change
    // nothing. With what readLayout() gave for them; without, they are read here if they are
    // to be read at all.
    void setLayout(const QByteArray &data, const LayoutReading *reading = nullptr);
    // {"STATUS": [{"id", "sts", "rId"}, ...]}; with what readStatus() gave, or read here.
    void setStatus(const QByteArray &data, const StatusReading *reading = nullptr);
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
