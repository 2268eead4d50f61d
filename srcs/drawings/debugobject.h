#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// A debug drawing a robot (or the fleet master) asked the console to show, under a key of the
// sender's choosing. The registry DebugObjects owns it; the scene only refers to it and
// destroys its item when the object announces its deletion through removed().
class DebugObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int type READ type CONSTANT)
    Q_PROPERTY(int z READ z CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString color READ color NOTIFY dataChanged)
    Q_PROPERTY(int robotId READ robotId CONSTANT)
    Q_PROPERTY(QString cs READ cs CONSTANT)
    Q_PROPERTY(QVariantMap data READ data WRITE setData NOTIFY dataChanged)

public:
    enum DebugObjectType { PointType = 0, LineType = 1, RectangleType = 2, CircleType = 3, ImageType = 4, TextType = 5 };
    Q_ENUM(DebugObjectType)

    DebugObject(DebugObjectType type, const QString &key, int robotId, const QString &cs);
    // Emits removed(): every deletion announces itself.
    ~DebugObject() override;

    int type() const { return m_type; }
    int z() const { return 1; }
    QString key() const { return m_key; }
    QString color() const { return m_color; }
    int robotId() const { return m_robotId; }
    // The coordinate system of the object's coordinates; "robot" is the robot's own frame.
    QString cs() const { return m_cs; }
    QVariantMap data() const { return m_data; }

    // Emits dataChanged() only when the map differs from the one held.
    void setData(const QVariantMap &data);
    // Set by the registry, which emits dataChanged() once all values of a drawing are set.
    void setColor(const QString &color) { m_color = color; }

signals:
    void removed();
    void dataChanged();

private:
    const DebugObjectType m_type;
    const QString m_key;
    QString m_color = QStringLiteral("black");
    const int m_robotId;
    const QString m_cs;
    QVariantMap m_data;
};
