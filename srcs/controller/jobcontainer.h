#pragma once

#include "srcs/base/logging.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QVariantMap>
#include <QVector>

class Job;

// The fleet master's job list as a list model, one row per job in ascending id order. A new
// document is merged into the jobs held, so a job keeps its object and its row while it
// changes. The list shows every text of a job whole: each key and text of a job is cut to
// MaxShownText characters as a document is read, and a list or object value is shown as its
// JSON, cut alike (JobValuesRole).
class JobContainer : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        JobIdRole = Qt::UserRole + 1,
        RobotIdRole,
        JobTypeRole,
        JobErrorRole,
        JobStateRole,
        JobKeysRole,
        JobValuesRole,
    };

    explicit JobContainer(QObject *parent = nullptr);
    ~JobContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static JobContainer *instance();

    int count() const { return m_jobs.size(); }

    // The smallest id of the robot's started "followperson" jobs; 0 when it has none.
    Q_INVOKABLE int personTrackingEnabled(int robotId) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes a job-list document ({"DATA": [ {"id": .., "robotid": .., ...}, ... ]}).
    void load(const QByteArray &data);
    // The jobs, in ascending id order, whose properties hold every entry of the search map;
    // a job's value is converted to the search value's type before comparing.
    QList<Job *> findJobs(const QVariantMap &search) const;
    // Takes ownership; a job with the same id is replaced.
    void addJob(Job *job);
    void removeJob(int id);
    int rowFromId(int id) const;
    // A free id (65535 to 131070) for a job the console pushes itself; -1 when all are taken.
    int newJobId() const;

signals:
    void countChanged();

public slots:
    void on_jobChanged();

private:
    // The row a job with this id has or would get: the number of jobs with a smaller id.
    int lowerRow(int id) const;
    // The job's row, or -1.
    int rowOf(int id) const;
    void reset();

    // Jobs in ascending id order: the row is the index, found by binary search on the ids.
    QVector<Job *> m_jobs;
    QVector<int> m_ids;
    QByteArray m_lastDocument;
    mutable RepeatedWarning m_duplicate;
    mutable RepeatedWarning m_missingRow;
    RepeatedWarning m_longText;
};
