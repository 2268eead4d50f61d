#pragma once

#include "srcs/base/logging.h"

#include <QAbstractListModel>
#include <QDeadlineTimer>
#include <QImage>
#include <QMap>
#include <QVariantList>

class Robot;

// Every robot of the fleet, by id, as a list model with one row per robot in ascending id
// order. It owns the robots; removing one deletes it and with it its connection.
class RobotContainer : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AddressRole,
        PoseRole,
        StateRole,
        JobStateRole = StateRole + 2,
    };

    explicit RobotContainer(QObject *parent = nullptr);
    ~RobotContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static RobotContainer *instance();

    int count() const { return m_robots.size(); }
    const QMap<int, Robot *> &robotMap() const { return m_robots; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE Robot *findRobot(int id) const;
    Q_INVOKABLE QVariantList robots() const;
    Q_INVOKABLE void setCostMapEnabled(int robotId, bool enable);
    Q_INVOKABLE void setKioskModeEnabled(int robotId, int mode);
    Q_INVOKABLE void disableKioskMode();

    // Takes ownership; a robot with the same id is deleted first.
    void addRobot(Robot *robot);
    void removeRobot(int id);
    int rowFromId(int id) const;
    // Also done by rowFromId when the rows are out of date: a table that adds many robots
    // rebuilds them once, not once per robot.
    void rebuildId2RowMapping();
    // A null image when no robot has the id.
    QImage costMapImage(int robotId) const;
    // The console ends: every robot driven by hand from here gets its stop, written before
    // its connection closes, within the deadline for all of them together.
    void endDriving(const QDeadlineTimer &deadline);

signals:
    void countChanged();
    // The robot is about to be removed (it left the fleet's robot table): a mode bound to it
    // ends. Emitted while the robot still exists.
    void robotLeaving(int id);

private:
    void rowChanged(const Robot *robot, int role);
    void rebuildRows() const;
    // Only one robot at a time has the view centred on it.
    void centerViewChanged(const Robot *centered);

    QMap<int, Robot *> m_robots;
    mutable QMap<int, int> m_rows;
    mutable bool m_rowsStale = false;
    mutable RepeatedWarning m_missingRow;
};
