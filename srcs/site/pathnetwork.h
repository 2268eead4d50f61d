#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QVector>

#include <optional>

#include "srcs/base/documentlimits.h"
#include "srcs/base/logging.h"
#include "srcs/base/slicedeletion.h"
#include "srcs/site/mastercopy.h"

class Path;
class PathNode;
class SiteAccept;
namespace PathNetworkDocument {
class Reading;
struct Content;
}

// The fleet's path network as the console edits it: paths by id, each a polyline of nodes.
// The fleet master's document replaces it, and the navigation areas it carries, when its
// content differs; the operator's edits go back as a whole document on accept, and reject
// returns to what was read of the last document.
class PathNetwork : public QObject
{
    Q_OBJECT

public:
    // A path as a document gives it: what a Path read from it holds.
    struct ReadPath
    {
        int id = 0;
        int type = 0; // a Path::PathType
        double width = 1.0;
        QVector<QPointF> nodes;
    };
    // What was read of a path-network document: the paths by id, and the corners of each
    // navigation area (of three corners or more) in the document's order.
    struct Read
    {
        QMap<int, ReadPath> paths;
        QVector<QVector<QPointF>> areas;
    };

    // Nodes closer than this to a point are "at" it; path ends closer than EndReach.
    static constexpr double Reach = 0.5;
    static constexpr double EndReach = 0.1;

    explicit PathNetwork(QObject *parent = nullptr);
    ~PathNetwork() override;

    // The process's instance: the one made last and not yet destroyed.
    static PathNetwork *instance();

    // Every path as a Path*, ascending id.
    Q_INVOKABLE QVariantList network() const;
    const QMap<int, Path *> &paths() const { return m_paths; }
    Path *path(int id) const { return m_paths.value(id); }

    // Back to the network of the last document read: the fleet master's last one, or the one
    // before it while that stays refused beyond its caps (the network held stayed); none after
    // a document that is not XML. Paths left as they were keep their objects.
    Q_INVOKABLE void rejectChanges();
    // The path network's part of an Accept of the site: the document of the network with the
    // navigation areas, unless the master's last document could not be read (then the edit is
    // discarded). When sent, a path still being drawn is settled first; the model stays as it
    // is until the master's next document.
    void acceptChanges(SiteAccept &accept);
    // That part sent on its own; whether it went. The path-network editor sends the site
    // together (SiteEdit).
    bool acceptChanges();
    // The fleet master's path-network document as the console holds it; the areas' too.
    MasterCopy<Read> &document() { return m_document; }
    const MasterCopy<Read> &document() const { return m_document; }
    // The content key of what a path-network document gives (MasterDocument): the paths by
    // their type, width and nodes, not their id or place, and the areas in their order,
    // numbers to the six significant digits the document writes.
    static QString keyOf(const Read &read);
    // The same for a document read (off the GUI thread), as setNetwork() would read it; none for
    // one that cannot be read.
    std::optional<QString> keyOfDocument(PathNetworkDocument::Reading &document);
    // The same for the network and the process's navigation areas held, as the document
    // save() writes reads back.
    QString contentKey() const;

    // Drawing a new path: each click adds a node, snapped; accept keeps a path of two nodes
    // or more.
    Q_INVOKABLE void addNode(double x, double y);
    Q_INVOKABLE void rejectNewPath();
    Q_INVOKABLE void acceptNewPath();
    Q_INVOKABLE int newPathCount() const;
    int newPathId() const { return m_newPathId; }

    // The path leaves the map now and is deleted at the next turn of the event loop.
    Q_INVOKABLE void removePath(int id);
    // The same for this very path, if the map still holds it: a path already removed may
    // share its id with a newer one, which stays.
    void removePath(Path *path);
    // Replaces a path of the same id at once.
    void addPath(Path *path);
    // The smallest id from 1 up that no path has.
    int uniquePathId() const;

    // Nodes closer than 0.5 m, paths in id order, nodes in path order.
    Q_INVOKABLE QList<QObject *> findPathNodesAt(QPointF p) const;
    QList<PathNode *> nodesAt(const QPointF &p) const;
    // Per path its first node, else its last, when closer than 0.1 m.
    Q_INVOKABLE QList<QObject *> pathEndNodesAtPosition(QPointF p) const;
    // Joins the one other path that ends at the node's end onto the node's path.
    Q_INVOKABLE bool joinPathesAtNode(PathNode *node);
    // Splits at an inner node: a new path takes the nodes up to it, the old one keeps the rest.
    Q_INVOKABLE bool splitPathAtNode(PathNode *node);

    // The document of the network and the navigation areas. Marks each path end with the
    // area that holds it.
    QByteArray save();
    // Takes the fleet master's document, paths and areas (of the process's NavAreaContainer);
    // rebuilds only when its content differs.
    void setNetwork(const QByteArray &data);
    // The same for a document that other readers share (it is parsed only if it differs).
    void setNetwork(PathNetworkDocument::Reading &document);
    // Deletes every path at once.
    void clear();
    // The fleet controller's word that the connection to the master was lost (MasterDocument).
    QStringList connectionLost() { return m_document.connectionLost(); }

signals:
    void networkChanged();
    void pathChanged(QVariant path);
    void newPathChanged();
    // The fleet master's path-network document could not be read; `notice` says so in plain
    // text. Once in each connection.
    void documentUnread(const QString &notice);

private:
    QList<PathNode *> endNodesAt(const QPointF &p) const;
    void startNewPath();
    Path *makePath(const ReadPath &read);
    // Makes the paths those read; true when anything changed.
    bool merge(const QMap<int, ReadPath> &read);

    // What the network and the areas would hold of a readable document.
    Read readOf(PathNetworkDocument::Content &content);
    // The paths of a readable document, as the network would hold them.
    QMap<int, ReadPath> readPaths(PathNetworkDocument::Content &content);
    // Shows those paths, when they differ from those held.
    void showPaths(const QMap<int, ReadPath> &loaded);

    QMap<int, Path *> m_paths;
    // The paths that documents left out, waiting for their deletion (SlicedDeletion).
    SlicedDeletion m_gone{this, DocumentLimits::MaxNetworkPaths};
    // The areas share it.
    MasterCopy<Read> m_document;
    int m_newPathId = -1;
    RepeatedWarning m_invalidPathId;
    RepeatedWarning m_invalidDirection;
    RepeatedWarning m_refused;
};
