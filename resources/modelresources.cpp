#include "resources/modelresources.h"

#include <QtGlobal>

void initModelResources()
{
    // Registering the same data twice is harmless, but once is enough.
    static const bool registered = [] {
        Q_INIT_RESOURCE(ambrix_resources);
        return true;
    }();
    Q_UNUSED(registered)
}
