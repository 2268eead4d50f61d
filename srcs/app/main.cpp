// The console program: the model, its registration with QML and the main window.

#include "qml/sceneresources.h"
#include "srcs/app/console.h"
#include "srcs/base/platform.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // Before anything else: it may start the program again.
    Platform::restartWithHugePages(argv);
    QGuiApplication app(argc, argv);
    initSceneResources();
    Console::prepareApplication();
    // A console ended by the session or by a terminal ends as one whose window is closed.
    Platform::quitOnTerminationSignals();
    int result = 1;
    {
        Console console;
        // Without its window the program could only be stopped from outside.
        if (console.load())
            result = app.exec();
    }
    return result;
}
