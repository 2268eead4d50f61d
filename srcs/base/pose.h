#pragma once

#include <QMetaType>
#include <QObject>

// A position and heading in the map frame: x and y in metres, phi in degrees. Robots, goal
// poses, stations and tracked persons own one; the scene may make its own. The start and end
// of a drag travel through it, so an owner can treat a drag as a whole.
class Pose : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(double y READ y WRITE setY NOTIFY yChanged)
    Q_PROPERTY(double phi READ phi WRITE setPhi NOTIFY phiChanged)

public:
    explicit Pose(QObject *parent = nullptr);
    Pose(double x, double y, double phi, QObject *parent = nullptr);
    // The meta-type system copies poses as values. The copy has no parent: a parent would
    // delete it while the value that holds it still does.
    Pose(const Pose &other);

    double x() const { return m_x; }
    double y() const { return m_y; }
    double phi() const { return m_phi; }
    void setX(double x);
    void setY(double y);
    void setPhi(double phi);

    // Each coordinate that changes emits its own signal, then poseChanged() once.
    Q_INVOKABLE void setPose(double x, double y, double phi);
    Q_INVOKABLE void startMove();
    Q_INVOKABLE void endMove();

signals:
    void poseChanged();
    void xChanged();
    void yChanged();
    void phiChanged();
    void moveStarted();
    void moveFinished();

private:
    double m_x = 0;
    double m_y = 0;
    double m_phi = 0;
};

Q_DECLARE_METATYPE(Pose)
Q_DECLARE_METATYPE(Pose *)
