#include "srcs/utils.h"

#include "srcs/platform.h"

Utils::Utils(QObject *parent)
    : QObject(parent)
{
}

void Utils::showInFolder(const QString &path)
{
    Platform::instance()->showInFolder(path);
}
