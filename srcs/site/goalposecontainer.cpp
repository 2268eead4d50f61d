#include "srcs/site/goalposecontainer.h"

#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetobjectmap.h"
#include "srcs/site/goalpose.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/site/siteedit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

namespace {

QPointer<GoalPoseContainer> current;

const QByteArray NoDocument = QByteArrayLiteral("{ \"DATA\": [] }");

// A goal pose in a content key: numbers to the digits a command carries them with.
QString keyLine(int id, double x, double y, double phi, GoalPose::GoalPoseType type)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(id)
        .arg(formatReal(x), formatReal(y), formatReal(phi), GoalPose::typeWord(type));
}

QString keyOf(const QMap<int, GoalPose *> &goalPoses)
{
    QStringList lines;
    for (const GoalPose *g : goalPoses)
        lines << keyLine(g->id(), g->x(), g->y(), g->phi(), g->type());
    return lines.join(QLatin1Char(';'));
}

// The container holds its goal poses without being their parent: a deleted object searches its
// parent's children for itself, and with a site's thousands held or waiting for deletion that
// search made each deletion cost as much as all of them. The scene is handed them, and its
// script engine would collect a parentless object unless told that C++ owns it.
GoalPose *adopted(GoalPose *goalPose)
{
    QQmlEngine::setObjectOwnership(goalPose, QQmlEngine::CppOwnership);
    return goalPose;
}

bool sameGoalPose(const GoalPose *a, const GoalPose *b)
{
    return a->id() == b->id() && !differsBeyondNoise(a->pose()->x(), b->pose()->x())
           && !differsBeyondNoise(a->pose()->y(), b->pose()->y())
           && !differsBeyondNoise(a->pose()->phi(), b->pose()->phi()) && a->type() == b->type();
}

} // namespace

GoalPoseContainer::GoalPoseContainer(QObject *parent)
    : QObject(parent)
{
    current = this;
}

GoalPoseContainer::~GoalPoseContainer()
{
    qCDebug(lcGoalPoses).noquote() << "GoalPoseContainer::~GoalPoseContainer()";
    FleetObjectMap::deleteAll(m_goalPoses);
}

GoalPoseContainer *GoalPoseContainer::instance()
{
    return current;
}

GoalPose *GoalPoseContainer::findGoalPose(int id) const
{
    return m_goalPoses.value(id);
}

QVariantList GoalPoseContainer::goalPoses() const
{
    return FleetObjectMap::list(m_goalPoses);
}

void GoalPoseContainer::takeAndDelete(int id)
{
    delete m_goalPoses.take(id);
}

void GoalPoseContainer::removeGoalPose(int id)
{
    takeAndDelete(id);
    emit poseRemoved(id);
    emit poseDeleted(id);
    emit countChanged(count());
}

void GoalPoseContainer::addNewGoalPose(double x, double y)
{
    GoalPose *goalPose = adopted(new GoalPose(nextFreeId()));
    goalPose->setPose(x, y, 0);
    m_goalPoses.insert(goalPose->id(), goalPose);
    emit countChanged(count());
}

int GoalPoseContainer::nextFreeId() const
{
    return FleetObjectMap::smallestFreeId(m_goalPoses);
}

QVariant GoalPoseContainer::findGoalPoseAt(double x, double y) const
{
    return FleetObjectMap::findAt(m_goalPoses, x, y);
}

void GoalPoseContainer::load(const QByteArray &data)
{
    if (!m_document.arrives(data)) {
        qCDebug(lcGoalPoses).noquote()
            << "GoalPoseContainer::load - Received identical smartlocations data - data size:" << data.size();
        return;
    }
    const JsonReader::Result read = JsonReader::parseObject(data, DocumentLimits::Locations);
    if (read.refused(lcGoalPoses, QtWarningMsg, QStringLiteral("locations document refused:"), data)) {
        // The goal poses held stay as they are, but they are no longer the master's.
        if (m_document.refused(read.reason()))
            emit documentUnread(m_document.arrivalNotice());
        return;
    }
    QMap<int, GoalPose *> incoming = GoalPoseContainer::read(read.object());
    const bool keep = SiteEdit::keepsEdit(MasterDocument::GoalPoses, [&incoming] { return keyOf(incoming); });
    m_document.taken(data);
    m_read.clear();
    m_read.reserve(incoming.size());
    for (const GoalPose *g : qAsConst(incoming))
        m_read.append({g->id(), g->x(), g->y(), g->phi(), int(g->type())});
    if (keep) {
        qDeleteAll(incoming);
        return;
    }
    merge(std::move(incoming));
}

QMap<int, GoalPose *> GoalPoseContainer::read(const QJsonObject &document)
{
    QMap<int, GoalPose *> incoming;
    const QJsonArray entries = document.value(QStringLiteral("DATA")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        GoalPose *goalPose = new GoalPose(JsonReader::toInt(entry.value(QStringLiteral("id"))));
        goalPose->setPose(JsonReader::toDouble(entry.value(QStringLiteral("x"))),
                          JsonReader::toDouble(entry.value(QStringLiteral("y"))),
                          JsonReader::toDouble(entry.value(QStringLiteral("phi"))));
        goalPose->setType(GoalPose::typeFromWord(JsonReader::toString(entry.value(QStringLiteral("type")))));
        FleetObjectMap::insertReplacing(incoming, goalPose);
    }
    return incoming;
}

void GoalPoseContainer::merge(QMap<int, GoalPose *> incoming)
{
    if (incoming.size() == m_goalPoses.size()
        && std::equal(incoming.cbegin(), incoming.cend(), m_goalPoses.cbegin(), sameGoalPose)) {
        qCDebug(lcGoalPoses).noquote() << "GoalPoseContainer::load - poses are identical to current poses";
        qDeleteAll(incoming);
        return;
    }

    QList<int> gone;
    for (GoalPose *goalPose : qAsConst(m_goalPoses)) {
        const GoalPose *update = incoming.value(goalPose->id());
        if (!update) {
            gone << goalPose->id();
            continue;
        }
        goalPose->setPose(update->pose()->x(), update->pose()->y(), update->pose()->phi());
        goalPose->setType(update->type());
    }
    // The count is told once, after the whole document: a site's thousands of goal poses may
    // all come or go in one document, and each count signal is answered by the scene.
    bool counted = false;
    for (auto i = incoming.begin(); i != incoming.end();) {
        if (m_goalPoses.contains(i.key())) {
            ++i;
            continue;
        }
        m_goalPoses.insert(i.key(), adopted(i.value()));
        i = incoming.erase(i);
        counted = true;
    }
    // Those left out are deleted on later turns: each deletion also tears down the goal pose's
    // wrapper in the scene's script engine and the connections of its item, about 5 us a goal
    // pose, which for a site's thousands would hold the window in this turn.
    for (int id : qAsConst(gone)) {
        GoalPose *goalPose = m_goalPoses.take(id);
        goalPose->leave();
        m_gone.add(goalPose);
        emit poseRemoved(id);
        counted = true;
    }
    qDeleteAll(incoming);
    if (counted)
        emit countChanged(count());
}

QString GoalPoseContainer::replaceCommand() const
{
    QStringList texts{QStringLiteral("ReplacePositions")};
    for (const GoalPose *goalPose : qAsConst(m_goalPoses)) {
        texts << FleetCommand(QStringLiteral("Position %1 %2 %3 %4 %5"))
                     .arg(goalPose->id())
                     .arg(goalPose->pose()->x())
                     .arg(goalPose->pose()->y())
                     .arg(goalPose->pose()->phi())
                     .arg(GoalPose::typeWord(goalPose->type()))
                     .text();
    }
    return texts.join(QLatin1Char(' '));
}

QString GoalPoseContainer::contentKey() const
{
    return keyOf(m_goalPoses);
}

QString GoalPoseContainer::readKey() const
{
    // The values of the last document read are kept.
    QStringList lines;
    for (const ReadGoalPose &g : m_read)
        lines << keyLine(g.id, g.x, g.y, g.phi, GoalPose::GoalPoseType(g.type));
    return lines.join(QLatin1Char(';'));
}

bool GoalPoseContainer::acceptChanges()
{
    if (m_document.isUnread()) {
        qCWarning(lcGoalPoses).noquote() << "goal poses not sent: the fleet master's last locations document was refused:"
                                         << m_document.reason();
        return false;
    }
    const QString command = replaceCommand();
    qCDebug(lcGoalPoses).noquote() << command;
    return FleetCommand::send(command);
}

bool GoalPoseContainer::holdsRead() const
{
    if (m_read.size() != m_goalPoses.size())
        return false;
    auto read = m_read.cbegin();
    for (const GoalPose *g : m_goalPoses) {
        if (g->id() != read->id || differsBeyondNoise(g->x(), read->x) || differsBeyondNoise(g->y(), read->y)
            || differsBeyondNoise(g->phi(), read->phi) || int(g->type()) != read->type)
            return false;
        ++read;
    }
    return true;
}

void GoalPoseContainer::rejectChanges()
{
    // Nothing changed: merge() would find the document's goal poses the same and change nothing.
    if (holdsRead())
        return;
    // Back to the last document read, which is the master's last one unless that could not
    // be read; with none read yet, back to no goal poses.
    const QByteArray &document = m_document.lastRead().isEmpty() ? NoDocument : m_document.lastRead();
    merge(read(JsonReader::parseObject(document, DocumentLimits::Locations).object()));
}
