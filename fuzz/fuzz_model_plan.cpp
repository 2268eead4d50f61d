// Feeds arbitrary bytes to a robot's navigation planner as plan documents: a plan is reported
// for every document (an empty one for a document that is refused), with at most the points a
// plan may hold.

#include "fuzz/robotdocuments.h"
#include "srcs/base/documentlimits.h"
#include "srcs/robots/veldosmartnavigationplanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RobotCom *robotCom = RobotDocuments::robot()->robotCom();
    static auto *planner = new VeldoSmartNavigationPlanner(zel::veldo::api2::ComId(), robotCom);
    static int reported = 0;
    static const auto counted = QObject::connect(robotCom, &RobotCom::navigationPlanChanged, [](const NavigationPlan &plan) {
        if (plan.size() > DocumentLimits::Plan.values())
            qFatal("plan of %d points", int(plan.size()));
        ++reported;
    });
    Q_UNUSED(counted)
    const int before = reported;
    const auto document = RobotDocuments::split(data, size);
    planner->smartNavigationPlannerEvent(document.first.constData(), unsigned(document.first.size()),
                                         document.second.constData(), unsigned(document.second.size()));
    RobotDocuments::deliver();
    if (reported != before + 1)
        qFatal("%d plans reported for one document", reported - before);
    return 0;
}
