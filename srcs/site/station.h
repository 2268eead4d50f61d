#pragma once

#include <QObject>
#include <QString>

class Pose;

// A fixed machine of the site that robots dock at: a pose, a station type from the fleet
// master's catalogue, and optionally a goal pose as its approach location. The pose's values
// are its own properties as well, for the scene (as a goal pose's).
class Station : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(Pose *pose READ pose WRITE setPoseObject NOTIFY poseChanged)
    Q_PROPERTY(double x READ x NOTIFY poseChanged)
    Q_PROPERTY(double y READ y NOTIFY poseChanged)
    Q_PROPERTY(double phi READ phi NOTIFY poseChanged)
    Q_PROPERTY(QString stationType READ stationType WRITE setStationType NOTIFY stationTypeChanged)
    Q_PROPERTY(int dockingPoseId READ dockingPoseId WRITE setDockingPoseId NOTIFY dockingPoseIdChanged)

public:
    explicit Station(int id, QObject *parent = nullptr);
    ~Station() override;

    int id() const { return m_id; }
    Pose *pose() const { return m_pose; }
    double x() const;
    double y() const;
    double phi() const;
    // Copies the other pose's values; the station keeps its own pose object.
    void setPoseObject(Pose *pose);
    QString stationType() const { return m_stationType; }
    void setStationType(const QString &stationType);
    int dockingPoseId() const { return m_dockingPoseId; }
    void setDockingPoseId(int dockingPoseId);
    // A document's values for an existing station: taken without their change signals; the
    // scene reads them again after the container's countChanged.
    void takeDocumentValues(const QString &stationType, int dockingPoseId);

    Q_INVOKABLE void setPose(double x, double y, double phi);
    // Another id, for a station the operator added while the master's stations were not known,
    // whose id one of them holds (StationsContainer); the container keys it anew.
    void renumber(int id);

signals:
    void idChanged();
    void poseChanged();
    void removed();
    void stationTypeChanged();
    void dockingPoseIdChanged();

private:
    int m_id;
    Pose *m_pose;
    QString m_stationType;
    int m_dockingPoseId = -1;
};
