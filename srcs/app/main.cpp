// The console program: the model, its registration with QML and the main window.

#include "qml/sceneresources.h"
#include "srcs/app/console.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    initSceneResources();
    Console::prepareApplication();
    int result = 1;
    {
        Console console;
        // Without its window the program could only be stopped from outside.
        if (console.load())
            result = app.exec();
    }
    return result;
}
