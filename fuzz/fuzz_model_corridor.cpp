// Feeds arbitrary bytes to a robot's connection as carrot-and-corridor documents: the robot
// keeps at most its one corridor line, and a document without one removes it.

#include "fuzz/robotdocuments.h"
#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Robot *robot = RobotDocuments::robot();
    static auto *drawings = new DebugObjects;
    static auto *cdl = new RobotCom::VeldoSmartCdl(zel::veldo::api2::ComId(), robot->robotCom());
    const auto document = RobotDocuments::split(data, size);
    cdl->smartCdlEvent(document.first.constData(), unsigned(document.first.size()), document.second.constData(),
                       unsigned(document.second.size()));
    RobotDocuments::deliver();
    const QVariant line = drawings->getObject(robot->id(), QStringLiteral("corridorLine"));
    const DebugObject *object = line.value<DebugObject *>();
    if (object && object->type() != DebugObject::LineType)
        qFatal("the corridor is a drawing of type %d", object->type());
    return 0;
}
