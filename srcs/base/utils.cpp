#include "srcs/base/utils.h"

#include "srcs/base/platform.h"

Utils::Utils(QObject *parent)
    : QObject(parent)
{
}

void Utils::showInFolder(const QString &path)
{
    Platform::instance()->showInFolder(path);
}
