#include "srcs/maps/cameraimageprovider.h"

#include "resources/modelresources.h"
#include "srcs/base/logging.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"

CameraImageProvider::CameraImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
    initModelResources();
    m_noImage = QImage(QStringLiteral(":/noCameraImageAvailabe"));
}

CameraImageProvider::~CameraImageProvider()
{
    qCDebug(lcMaps) << "CameraImageProvider::~CameraImageProvider()";
}

QImage CameraImageProvider::requestImage(const QString &id, QSize *, const QSize &)
{
    bool isNumber = false;
    const int robotId = id.toInt(&isNumber);
    const RobotContainer *robots = RobotContainer::instance();
    const Robot *robot = isNumber && robots ? robots->findRobot(robotId) : nullptr;
    const QImage image = robot ? robot->image0() : QImage();
    return image.isNull() ? m_noImage : image;
}
