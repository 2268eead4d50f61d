#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVector>

#include "srcs/site/goalposelookup.h"
#include <QVariantList>

class NavArea;
class PathNode;
class QXmlStreamWriter;
namespace PathNetworkDocument {
class Reading;
struct AreaRecord;
}

// The fleet's navigation areas. They travel inside the path-network document, which the path
// network reads for them and whose state they share: the fleet master's copy replaces them
// when their content differs, and they go back with the path
// network when the operator accepts. An area being drawn is held apart until it is accepted
// or rejected; accepting the network leaves it pending and unsent.
class NavAreaContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList areas READ areas NOTIFY areasChanged)
    Q_PROPERTY(NavArea *newArea READ newArea NOTIFY newAreaChanged)

public:
    explicit NavAreaContainer(QObject *parent = nullptr);
    ~NavAreaContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static NavAreaContainer *instance();
    static NavAreaContainer *createInstance();

    QVariantList areas() const;
    const QList<NavArea *> &areaList() const { return m_areas; }
    NavArea *newArea() const { return m_newArea; }
    // The site's areas and then the one being drawn, in the order the scene draws them.
    QList<NavArea *> shownAreas() const;

    Q_INVOKABLE void createNewArea();
    Q_INVOKABLE void acceptNewArea();
    Q_INVOKABLE void rejectNewArea();
    Q_INVOKABLE void removeArea(NavArea *area);
    // Back to the areas of the document last read (kept as they were while a later one stays
    // refused beyond its caps; none after one that is not XML). Areas left as they were keep
    // their objects.
    Q_INVOKABLE void rejectChanges();
    // The areas go with the path network's document; nothing to do here.
    Q_INVOKABLE void acceptChanges();

    // Reads the areas of a path-network document on their own, without the path network;
    // rebuilds only when their content differs.
    void setAreas(const QByteArray &data);
    // The same for a document that other readers share (it is parsed only if it differs).
    void setAreas(PathNetworkDocument::Reading &document);
    // The areas of a readable path-network document (`data`), which the path network read:
    // kept for rejectChanges(), and shown unless `show` is false (a document taken while an
    // edit of the site stays as it is).
    void takeAreas(const QByteArray &data, QVector<PathNetworkDocument::AreaRecord> &records, bool show = true);
    // The path network's last document could not be read at all: rejectChanges() leaves no
    // areas, while those shown stay until then.
    void forgetLastRead();
    void clear();
    // Each node inside an area gets that area's index; the highest index wins.
    void assignAreaIds(const QList<PathNode *> &nodes) const;
    // One "area" element per area, numbered by its place.
    void save(QXmlStreamWriter &xml, const QVector<GoalPoseSpot> &goalPoses) const;

signals:
    void areasChanged();
    void newAreaChanged();

private:
    void deleteNewArea();

    QList<NavArea *> m_areas;
    NavArea *m_newArea = nullptr;
    // The last document the areas were read from, or refused by setAreas().
    QByteArray m_stored;
    // The corners of each area of the document last read, for rejectChanges(): empty once the
    // areas are cleared, or when the master's last document could not be read at all.
    QVector<QVector<QPointF>> m_lastRead;
};
