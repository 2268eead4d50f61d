// Feeds arbitrary bytes to a robot as person-tracker documents: every document replaces the
// list, which holds at most the persons a robot shows, each with phi 0.

#include "fuzz/robotdocuments.h"
#include "srcs/base/documentlimits.h"
#include "srcs/robots/person.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Robot *robot = RobotDocuments::robot();
    const auto document = RobotDocuments::split(data, size);
    robot->setSmartPersonTrackerData(document.first, document.second);
    const QVariantList persons = robot->smartPersonTrackerData();
    if (persons.size() > DocumentLimits::Persons.values())
        qFatal("%d persons", int(persons.size()));
    for (const QVariant &p : persons) {
        const Person *person = p.value<Person *>();
        if (!person || person->phi() != 0)
            qFatal("a person without object or with a heading");
    }
    return 0;
}
