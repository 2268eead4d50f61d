#pragma once

#include "srcs/base/itemlinks.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>

class QQuickItem;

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

    // The topmost child of `layer` shown and enabled whose area holds the point (x, y) of the
    // layer: the child's part of that name as drawn (turned and scaled as it is), or, with no
    // part named, the square reaching `half` each way from the child's position. For the layers of
    // thousands of site items: one mouse area over a layer asks here, where a mouse area in
    // each item would be objects of the engine's for its collector to visit.
    Q_INVOKABLE QQuickItem *itemAt(QQuickItem *layer, qreal x, qreal y, const QString &part, qreal half) const;

private:
    QHash<QString, ItemLinks::Set> m_links;
};
