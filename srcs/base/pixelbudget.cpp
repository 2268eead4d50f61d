#include "srcs/base/pixelbudget.h"

#include <QSettings>

namespace {

// The live budgets by owner, so that a robot's connection and the drawing registry share one.
QHash<int, std::weak_ptr<PixelBudget>> &budgets()
{
    static QHash<int, std::weak_ptr<PixelBudget>> all;
    return all;
}

} // namespace

const QString PixelBudget::SettingKey = QStringLiteral("peerImagePixelBudget");
const QString PixelBudget::CameraSlot = QStringLiteral("camera");
const QString PixelBudget::CostMapSlot = QStringLiteral("costmap");
const QString PixelBudget::DrawingSlots = QStringLiteral("drawing:");

QString PixelBudget::drawingSlot(const QString &key)
{
    return DrawingSlots + key;
}

std::shared_ptr<PixelBudget> PixelBudget::forOwner(int robotId)
{
    const int owner = robotId < 0 ? -1 : robotId;
    std::shared_ptr<PixelBudget> budget = budgets().value(owner).lock();
    if (budget)
        return budget;
    bool ok = false;
    qint64 limit = QSettings().value(SettingKey, DefaultPixels).toLongLong(&ok);
    if (!ok || limit < 0)
        limit = DefaultPixels;
    budget = std::make_shared<PixelBudget>(owner < 0 ? QStringLiteral("the fleet master's drawings")
                                                     : QStringLiteral("robot %1").arg(owner),
                                           limit);
    budget->m_robotId = owner;
    budget->m_registered = true;
    budgets().insert(owner, budget);
    return budget;
}

PixelBudget::PixelBudget(QString owner, qint64 limit)
    : m_owner(std::move(owner))
    , m_limit(limit)
    , m_overBudget(lcImages, "Peer image refused, over its owner's pixel budget:")
{
}

PixelBudget::~PixelBudget()
{
    // A newer budget of the same owner may have taken the entry already.
    if (m_registered && budgets().value(m_robotId).expired())
        budgets().remove(m_robotId);
}

qint64 PixelBudget::room(const QString &slot, bool prefix) const
{
    qint64 others = m_held;
    if (prefix) {
        for (auto it = m_slots.constBegin(); it != m_slots.constEnd(); ++it) {
            if (it.key().startsWith(slot))
                others -= it.value();
        }
    } else {
        others -= m_slots.value(slot);
    }
    return qMax<qint64>(0, m_limit - others);
}

bool PixelBudget::hold(const QString &slot, qint64 pixels, const QString &what)
{
    const qint64 old = m_slots.value(slot);
    if (m_held - old + pixels > m_limit) {
        m_overBudget.warn(QStringLiteral("%1, %2 of %3 pixels: %4 held, at most %5")
                              .arg(m_owner, what).arg(pixels).arg(m_held - old).arg(m_limit));
        return false;
    }
    m_held += pixels - old;
    if (pixels > 0)
        m_slots.insert(slot, pixels);
    else
        m_slots.remove(slot);
    return true;
}

void PixelBudget::release(const QString &slot)
{
    m_held -= m_slots.take(slot);
}

void PixelBudget::releaseAll(const QString &prefix)
{
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it.key().startsWith(prefix)) {
            m_held -= it.value();
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
}
