// Feeds arbitrary bytes to a robot's navigation planner as cost-map documents (the JSON text
// up to the first NUL byte, the payload after it), and waits until their images are back.
// Every cost map reported is empty or 32-bit ARGB with the three placement values.

#include "fuzz/robotdocuments.h"
#include "srcs/robots/veldosmartnavigationplanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RobotCom *robotCom = RobotDocuments::robot()->robotCom();
    static VeldoSmartNavigationPlanner *planner = [robotCom] {
        auto *p = new VeldoSmartNavigationPlanner(zel::veldo::api2::ComId(), robotCom);
        QObject::connect(robotCom, &RobotCom::costMapChanged, [](const QImage &image, const QVariantMap &parameters) {
            if (!image.isNull() && image.format() != QImage::Format_ARGB32)
                qFatal("cost map of format %d", int(image.format()));
            if (parameters.size() != 3)
                qFatal("cost map with %d parameters", int(parameters.size()));
        });
        return p;
    }();
    const auto document = RobotDocuments::split(data, size);
    // Twice: the second waits while the first decodes.
    for (int i = 0; i < 2; ++i)
        planner->smartNavigationCostMapEvent(document.first.constData(), unsigned(document.first.size()),
                                             document.second.constData(), unsigned(document.second.size()));
    while (!planner->isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    RobotDocuments::deliver();
    return 0;
}
