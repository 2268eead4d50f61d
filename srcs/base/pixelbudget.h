#pragma once

#include "srcs/base/logging.h"

#include <QHash>
#include <QString>

#include <memory>

// The decoded pixels one peer may make the console hold in its images: a robot's camera
// frame, its cost map and all its drawing images share one budget; the fleet master's
// drawings have one of their own. Site maps keep their own limit and are not counted here.
//
// Each held image sits in a slot ("camera", "costmap", "drawing:" and its key). An image that
// replaces the one in its slot counts that one as freed; an image that would still take the
// budget's total beyond its limit is refused with a counted warning, and the slot keeps what
// it held. A decoder is told the room a slot has before it decodes, so an image whose header
// announces more is refused before any pixel is made.
//
// GUI thread only.
class PixelBudget
{
public:
    // A full-HD camera frame (2.1 megapixels), a 1000 x 1000 cost map and drawing images of
    // up to 3500 x 3500 pixels (35 m square at the drawings' 1 cm per pixel) fit together.
    static constexpr qint64 DefaultPixels = 16 * 1000 * 1000;
    // The setting that changes the limit of every budget made afterwards (pixels, 0 or more).
    static const QString SettingKey; // "peerImagePixelBudget"

    static const QString CameraSlot;  // "camera"
    static const QString CostMapSlot; // "costmap"
    static QString drawingSlot(const QString &key);
    static const QString DrawingSlots; // "drawing:", the prefix of every drawing's slot

    // The budget of a robot, or of the fleet master's drawings for a negative id: one object
    // for everyone who asks while any of them holds it.
    static std::shared_ptr<PixelBudget> forOwner(int robotId);

    explicit PixelBudget(QString owner, qint64 limit);
    ~PixelBudget();

    qint64 limit() const { return m_limit; }
    qint64 held() const { return m_held; }
    qint64 heldIn(const QString &slot) const { return m_slots.value(slot); }
    // The most pixels an image (or images together) may have in the slot, or in all slots
    // that begin with `slot` when `prefix` is set: what the other slots leave of the limit.
    qint64 room(const QString &slot, bool prefix = false) const;
    // Holds `pixels` in the slot in place of what it held. False, with the counted warning and
    // nothing changed, when that goes beyond the limit.
    bool hold(const QString &slot, qint64 pixels, const QString &what);
    void release(const QString &slot);
    // Releases every slot that begins with `prefix`.
    void releaseAll(const QString &prefix);
    // Images refused by hold().
    quint64 refused() const { return m_overBudget.count(); }

private:
    const QString m_owner;
    const qint64 m_limit;
    qint64 m_held = 0;
    QHash<QString, qint64> m_slots;
    RepeatedWarning m_overBudget;
    int m_robotId = 0;
    bool m_registered = false;
};
