#include "qml/sceneresources.h"

#include "resources/modelresources.h"

#include <QtGlobal>

void initSceneResources()
{
    initModelResources();
    static const bool registered = [] {
        Q_INIT_RESOURCE(qml);
        return true;
    }();
    Q_UNUSED(registered)
}
