#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// One job of the fleet master's job list: the job's JSON object as a property map, every
// key kept; the typed properties are read from it.
class Job : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int jobId READ jobId NOTIFY jobIdChanged)
    Q_PROPERTY(int robotId READ robotId NOTIFY robotIdChanged)
    Q_PROPERTY(QString jobType READ jobType NOTIFY jobTypeChanged)
    Q_PROPERTY(QString jobError READ jobError NOTIFY jobErrorChanged)
    Q_PROPERTY(QString jobState READ jobState NOTIFY jobStateChanged)
    Q_PROPERTY(QVariantMap jobProperties READ jobProperties WRITE setJobProperties NOTIFY jobPropertiesChanged)

public:
    explicit Job(const QVariantMap &properties);

    int jobId() const;    // -1 without "id"
    int robotId() const;  // -1 without "robotid"
    QString jobType() const;
    QString jobError() const;
    QString jobState() const;
    QVariantMap jobProperties() const { return m_properties; }
    void setJobProperties(const QVariantMap &properties);

signals:
    // Only jobPropertiesChanged() is emitted: the others follow from it.
    void jobIdChanged();
    void robotIdChanged();
    void jobTypeChanged();
    void jobErrorChanged();
    void jobStateChanged();
    void jobPropertiesChanged();

private:
    QVariantMap m_properties;
};
