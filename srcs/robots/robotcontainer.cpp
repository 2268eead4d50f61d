#include "srcs/robots/robotcontainer.h"

#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTextStream>

namespace {

QPointer<RobotContainer> current;

// "( x , y , phi )" with two significant digits each, as the toolkit's text stream writes them.
QString poseText(const Pose *pose)
{
    QString text;
    QTextStream stream(&text);
    stream.setRealNumberPrecision(2);
    stream << "( " << pose->x() << " , " << pose->y() << " , " << pose->phi() << " )";
    stream.flush();
    return text;
}

} // namespace

RobotContainer::RobotContainer(QObject *parent)
    : QAbstractListModel(parent)
    , m_missingRow(lcRobots, "Can not find row for id")
{
    // The invokables hand robots to the scene.
    qRegisterMetaType<Robot *>();
    current = this;
}

RobotContainer::~RobotContainer()
{
    qCDebug(lcRobots) << "RobotContainer::~RobotContainer()";
    // Robots go one by one, each announcing its removal while the registry is still whole.
    const QList<Robot *> robots = m_robots.values();
    m_robots.clear();
    m_rows.clear();
    qDeleteAll(robots);
}

RobotContainer *RobotContainer::instance()
{
    return current;
}

int RobotContainer::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_robots.size();
}

QVariant RobotContainer::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_robots.size())
        return QStringLiteral("index out of range");
    const Robot *robot = *std::next(m_robots.cbegin(), index.row());
    switch (role) {
    case IdRole:
        return robot->id();
    case AddressRole:
        return robot->address();
    case PoseRole:
        return poseText(robot->pose());
    case StateRole:
        return smartRobotStateToString(robot->smartRobotState());
    case JobStateRole:
        return robot->jobStateMessage();
    default:
        return QStringLiteral("na");
    }
}

QHash<int, QByteArray> RobotContainer::roleNames() const
{
    return {{IdRole, "id"}, {AddressRole, "address"}, {PoseRole, "pose"}, {StateRole, "state"}, {JobStateRole, "jobState"}};
}

Robot *RobotContainer::findRobot(int id) const
{
    return m_robots.value(id);
}

QVariantList RobotContainer::robots() const
{
    QVariantList list;
    for (Robot *robot : m_robots)
        list << QVariant::fromValue(robot);
    return list;
}

void RobotContainer::setCostMapEnabled(int robotId, bool enable)
{
    if (Robot *robot = findRobot(robotId))
        robot->setCostMapEnabled(enable);
}

void RobotContainer::setKioskModeEnabled(int robotId, int mode)
{
    disableKioskMode();
    if (Robot *robot = findRobot(robotId))
        robot->setKioskMode(mode);
}

void RobotContainer::disableKioskMode()
{
    for (Robot *robot : qAsConst(m_robots)) {
        if (robot->kioskMode() != Robot::KioskModeType_None)
            robot->setKioskMode(Robot::KioskModeType_None);
    }
}

void RobotContainer::addRobot(Robot *robot)
{
    const int id = robot->id();
    if (m_robots.value(id) == robot)
        return;
    while (m_robots.contains(id)) {
        qCWarning(lcRobots) << "Robot " << id << " already exists";
        removeRobot(id);
    }
    // The scene gets robots through invokables; the registry deletes them, never QML.
    QQmlEngine::setObjectOwnership(robot, QQmlEngine::CppOwnership);
    robot->setParent(this);
    const int row = int(std::distance(m_robots.begin(), m_robots.lowerBound(id)));
    beginInsertRows(QModelIndex(), row, row);
    m_robots.insert(id, robot);
    // The robot is named by the connection: sender() searches every connection to the
    // container, thousands in a large fleet, and poses arrive 20 times a second per robot.
    connect(robot, &Robot::poseChanged, this, [this, robot] { rowChanged(robot, PoseRole); });
    connect(robot, &Robot::addressChanged, this, [this, robot] { rowChanged(robot, AddressRole); });
    connect(robot, &Robot::smartRobotStateChanged, this, [this, robot](int state) {
        qCDebug(lcRobots).noquote() << smartRobotStateToString(Robot::SmartRobotState(state));
        rowChanged(robot, StateRole);
    });
    connect(robot, &Robot::jobStateMessageChanged, this, [this, robot] { rowChanged(robot, JobStateRole); });
    connect(robot, &Robot::centerViewOnRobotChanged, this, [this, robot] { centerViewChanged(robot); });
    endInsertRows();
    m_rowsStale = true;
    emit countChanged();
}

void RobotContainer::removeRobot(int id)
{
    // Told first, while the robot is whole: what the scene does then (a mode that ends, its
    // robot's stop) reaches the robot still.
    if (m_robots.contains(id))
        emit robotLeaving(id);
    const int row = rowFromId(id);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        delete m_robots.take(id);
        endRemoveRows();
        m_rowsStale = true;
    }
    emit countChanged();
}

int RobotContainer::rowFromId(int id) const
{
    if (m_rowsStale)
        rebuildRows();
    const auto row = m_rows.constFind(id);
    if (row == m_rows.cend()) {
        m_missingRow.warn(QString::number(id));
        return -1;
    }
    return *row;
}

void RobotContainer::rebuildId2RowMapping()
{
    rebuildRows();
}

void RobotContainer::rebuildRows() const
{
    m_rowsStale = false;
    m_rows.clear();
    int row = 0;
    for (auto i = m_robots.cbegin(); i != m_robots.cend(); ++i)
        m_rows.insert(i.key(), row++);
}

void RobotContainer::endDriving(const QDeadlineTimer &deadline)
{
    for (Robot *robot : qAsConst(m_robots))
        robot->robotCom()->endDriving(deadline);
}

QImage RobotContainer::costMapImage(int robotId) const
{
    const Robot *robot = findRobot(robotId);
    return robot ? robot->costMapImage() : QImage();
}

void RobotContainer::centerViewChanged(const Robot *centered)
{
    if (!centered->centerViewOnRobot())
        return;
    for (Robot *robot : qAsConst(m_robots)) {
        if (robot != centered && robot->centerViewOnRobot())
            robot->setCenterViewOnRobot(false);
    }
}

void RobotContainer::rowChanged(const Robot *robot, int role)
{
    const int row = rowFromId(robot->id());
    if (row < 0)
        return;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {role});
}
