#include "srcs/site/goalposecontainer.h"

#include "srcs/base/fleetobjectmap.h"
#include "srcs/site/goalpose.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/site/siteaccept.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

namespace {

QPointer<GoalPoseContainer> current;

// A goal pose's line in a content key and in the replacement command (after "Position "):
// numbers as commands write them (formatReal).
QString keyLine(const GoalPoseContainer::ReadGoalPose &g)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(g.id)
        .arg(formatReal(g.x), formatReal(g.y), formatReal(g.phi), GoalPose::typeWord(GoalPose::GoalPoseType(g.type)));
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

bool sameGoalPose(const GoalPose *a, const GoalPoseContainer::ReadGoalPose &b)
{
    return a->id() == b.id && !differsBeyondNoise(a->pose()->x(), b.x) && !differsBeyondNoise(a->pose()->y(), b.y)
           && !differsBeyondNoise(a->pose()->phi(), b.phi) && int(a->type()) == b.type;
}

} // namespace

GoalPoseContainer::GoalPoseContainer(QObject *parent)
    : QObject(parent)
    , m_document(MasterDocument::GoalPoses, &GoalPoseContainer::keyOf)
{
    current = this;
    connect(&m_document, &MasterDocument::unread, this, &GoalPoseContainer::documentUnread);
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

GoalPoseContainer::Reading GoalPoseContainer::readDocument(const QByteArray &data)
{
    // Keyed here too: the key is what an Accept and the master's answers to it compare.
    return JsonReader::readObject<Keyed<QVector<ReadGoalPose>>>(
        data, DocumentLimits::Locations, [](const QJsonObject &document) {
            const QVector<ReadGoalPose> read = GoalPoseContainer::read(document);
            return Keyed<QVector<ReadGoalPose>>{read, keyOf(read)};
        });
}

void GoalPoseContainer::load(const QByteArray &data, const Reading *reading)
{
    if (!m_document.arrives(data)) {
        qCDebug(lcGoalPoses).noquote()
            << "GoalPoseContainer::load - Received identical smartlocations data - data size:" << data.size();
        return;
    }
    const Reading readHere = reading ? Reading() : readDocument(data);
    const Reading &read = reading ? *reading : readHere;
    if (read.result.refused(lcGoalPoses, QtWarningMsg, QStringLiteral("locations document refused:"), data)) {
        // The goal poses held stay as they are, but they are no longer the master's.
        m_document.refused(read.result.reason());
        return;
    }
    // Kept as what Cancel returns to, whether or not it is shown now.
    if (!MasterDocument::shows(m_document.take(data, read.values)))
        return;
    merge(m_document.content());
}

QVector<GoalPoseContainer::ReadGoalPose> GoalPoseContainer::read(const QJsonObject &document)
{
    QMap<int, ReadGoalPose> byId;
    const QJsonArray entries = document.value(QStringLiteral("DATA")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int id = JsonReader::toInt(entry.value(QStringLiteral("id")));
        byId.insert(id, {id, JsonReader::toDouble(entry.value(QStringLiteral("x"))),
                         JsonReader::toDouble(entry.value(QStringLiteral("y"))),
                         JsonReader::toDouble(entry.value(QStringLiteral("phi"))),
                         int(GoalPose::typeFromWord(JsonReader::toString(entry.value(QStringLiteral("type")))))});
    }
    return byId.values().toVector();
}

QString GoalPoseContainer::keyOf(const QVector<ReadGoalPose> &goalPoses)
{
    QStringList lines;
    lines.reserve(goalPoses.size());
    for (const ReadGoalPose &g : goalPoses)
        lines << keyLine(g);
    return lines.join(QLatin1Char(';'));
}

void GoalPoseContainer::merge(const QVector<ReadGoalPose> &goalPoses)
{
    if (goalPoses.size() == m_goalPoses.size()
        && std::equal(m_goalPoses.cbegin(), m_goalPoses.cend(), goalPoses.cbegin(), sameGoalPose)) {
        qCDebug(lcGoalPoses).noquote() << "GoalPoseContainer::load - poses are identical to current poses";
        return;
    }

    QMap<int, const ReadGoalPose *> incoming;
    for (const ReadGoalPose &g : goalPoses)
        incoming.insert(g.id, &g);
    QList<int> gone;
    for (GoalPose *goalPose : qAsConst(m_goalPoses)) {
        const ReadGoalPose *update = incoming.value(goalPose->id());
        if (!update) {
            gone << goalPose->id();
            continue;
        }
        goalPose->setPose(update->x, update->y, update->phi);
        goalPose->setType(GoalPose::GoalPoseType(update->type));
    }
    // The count is told once, after the whole document: a site's thousands of goal poses may
    // all come or go in one document, and each count signal is answered by the scene.
    bool counted = false;
    for (const ReadGoalPose *g : qAsConst(incoming)) {
        if (m_goalPoses.contains(g->id))
            continue;
        GoalPose *goalPose = adopted(new GoalPose(g->id));
        goalPose->setPose(g->x, g->y, g->phi);
        goalPose->setType(GoalPose::GoalPoseType(g->type));
        m_goalPoses.insert(g->id, goalPose);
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
    if (counted)
        emit countChanged(count());
}

QStringList GoalPoseContainer::heldLines() const
{
    QStringList lines;
    lines.reserve(m_goalPoses.size());
    for (const GoalPose *g : m_goalPoses)
        lines << keyLine({g->id(), g->x(), g->y(), g->phi(), int(g->type())});
    return lines;
}

QString GoalPoseContainer::commandOf(const QStringList &lines)
{
    QString command = QStringLiteral("ReplacePositions");
    const QString position = QStringLiteral(" Position ");
    int size = command.size();
    for (const QString &line : lines)
        size += position.size() + line.size();
    command.reserve(size);
    for (const QString &line : lines)
        command += position + line;
    return command;
}

QString GoalPoseContainer::replaceCommand() const
{
    return commandOf(heldLines());
}

QString GoalPoseContainer::contentKey() const
{
    return heldLines().join(QLatin1Char(';'));
}

void GoalPoseContainer::acceptChanges(SiteAccept &accept)
{
    if (m_document.isUnread()) {
        qCWarning(lcGoalPoses).noquote() << "goal poses not sent: the fleet master's last locations document was refused:"
                                         << m_document.reason();
        accept.refuse(m_document.unsentNotice());
        return;
    }
    // The command and the key are made of the same lines, each number formatted once: a site
    // holds thousands.
    const QStringList lines = heldLines();
    accept.addCommand(tr("goal poses"), m_document, commandOf(lines), [lines] { return lines.join(QLatin1Char(';')); });
}

bool GoalPoseContainer::acceptChanges()
{
    return SiteAccept::sendAlone(QStringLiteral("edited goal poses"), [this](SiteAccept &accept) { acceptChanges(accept); });
}

void GoalPoseContainer::rejectChanges()
{
    // Nothing changed: the goal poses held are, as the master would get them, those read.
    if (contentKey() == m_document.readKey())
        return;
    // Back to the last document read, which is the master's last one unless that could not
    // be read; with none read yet, back to no goal poses.
    merge(m_document.content());
}
