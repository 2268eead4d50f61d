#pragma once

// What the tests of the map view, the robot items and the drive overlay share: finding items,
// placing map points in the window, reading pixels and the simulated fleet's records.

#include "tests/qml/scenetesting.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QVariant>

namespace scenemap {

inline QQuickItem *content(const scenetesting::SceneFixture &scene)
{
    return scene.item(QStringLiteral("content"));
}

// Where a map point (metres) shows in the window.
inline QPointF windowPoint(const scenetesting::SceneFixture &scene, const QPointF &metres)
{
    return content(scene)->mapToScene(QPointF(metres.x() * 100, metres.y() * -100));
}

// Moves the view so that the map point lies at the window point.
inline void showAt(const scenetesting::SceneFixture &scene, const QPointF &metres, const QPoint &windowPosition)
{
    QQuickItem *c = content(scene);
    const double scale = c->property("scaleFactor").toDouble();
    c->setProperty("xtrans", qRound(windowPosition.x() - scale * metres.x() * 100));
    c->setProperty("ytrans", qRound(windowPosition.y() + scale * metres.y() * 100));
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the colour within the radius of the centre.
inline int countColour(const QImage &image, const QPointF &centre, int radius, const QColor &colour)
{
    int n = 0;
    const QPoint c = centre.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            if ((x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()) > radius * radius)
                continue;
            if (image.rect().contains(x, y) && near(image.pixelColor(x, y), colour))
                ++n;
        }
    }
    return n;
}

// The window as shown, its pixels in window coordinates.
inline QImage grab(const scenetesting::SceneFixture &scene)
{
    QImage image = scene.window()->grabWindow();
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

struct Velocity
{
    double vx = 0, vy = 0, omega = 0;
};

// The drive velocity the simulated robot received last; false when it received none.
inline bool lastVelocity(const scenetesting::SceneFixture &scene, int robot, Velocity *v)
{
    const QList<zel::simfleet::ClientFrame> frames = scene.fleet()->frames(QStringLiteral("omnidrive"), robot);
    if (frames.isEmpty())
        return false;
    const QJsonObject o = QJsonDocument::fromJson(frames.last().json).object();
    v->vx = o.value(QStringLiteral("vx")).toDouble();
    v->vy = o.value(QStringLiteral("vy")).toDouble();
    v->omega = o.value(QStringLiteral("omega")).toDouble();
    return true;
}

} // namespace scenemap
