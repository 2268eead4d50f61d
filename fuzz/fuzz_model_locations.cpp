// Feeds arbitrary bytes to the goal poses as locations documents: the whole input, its first
// half, the whole again, then a reject and an accept (without a fleet component, so nothing
// leaves), checking the container after each.

#include "fuzz/fleetobjects.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(const GoalPoseContainer &container)
{
    checkFleetObjects<GoalPose>(container, container.goalPoses(), &GoalPoseContainer::findGoalPose, Held::WithoutParent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    // Views of the input, as the fleet's component hands its documents over: the containers
    // copy what they keep.
    const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray half = QByteArray::fromRawData(whole.constData(), whole.size() / 2);
    GoalPoseContainer container;
    for (const QByteArray &document : {whole, half, whole}) {
        container.load(document);
        check(container);
    }
    container.addNewGoalPose(1, 2);
    container.rejectChanges();
    check(container);
    container.acceptChanges();
    return 0;
}
