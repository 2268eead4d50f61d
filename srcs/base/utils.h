#pragma once

#include "srcs/base/itemlinks.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>

// Small services the scene calls.
class Utils : public QObject
{
    Q_OBJECT

public:
    explicit Utils(QObject *parent = nullptr);

    // Shows a downloaded file selected in the desktop's file manager, or opens a folder.
    Q_INVOKABLE void showInFolder(const QString &path);

    // Keeps, under `name`, the script functions that signals call for the items that follow
    // objects through it: `links` pairs a signal's signature with its function, as
    // ["poseChanged()", placeGoalPose, ...]. Defined once, for every item of a kind.
    Q_INVOKABLE void defineLinks(const QString &name, const QJSValue &links);
    // Makes `item` leave the object it followed and, with `to`, follow that object's signals
    // through the links defined under `name` (ItemLinks).
    Q_INVOKABLE void follow(QObject *item, QObject *to, const QString &name);

private:
    QHash<QString, ItemLinks::Set> m_links;
};
