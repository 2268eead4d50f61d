#pragma once

#include <QObject>
#include <QUrl>

#include <memory>
#include <vector>

class QQmlApplicationEngine;

// The running console: the process-wide model objects, their registration with QML, the QML
// engine with its image providers, and the order in which all of it goes away. One per
// process, made after the GUI application object and prepareApplication().
class Console
{
public:
    // The QML modules are named this prefix followed by the type's name in lower case.
    static constexpr const char *ModulePrefix = "ambrix.";
    static const QUrl MainDocument; // qrc:///qml/main.qml
    // The allocator's arenas that prepareApplication() allows the whole process (glibc's,
    // unless the environment sets MALLOC_ARENA_MAX; jemalloc's settings say the same).
    static constexpr int AllocatorArenas = 4;

    // The bound on the allocator's arenas and a log line naming the allocator, the embedded
    // application font, the names under which settings are stored and the default logging
    // rules (the scene's debug lines off, libpng's errors counted); before any settings object
    // is made.
    static void prepareApplication();

    // Makes every process-wide object, in an order in which each finds the ones it connects
    // to, registers the QML types and makes the engine with its providers and root-context
    // properties.
    Console();
    // Stops the robot API's threads, then destroys the engine, then the model objects in the
    // reverse order of their making.
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    QQmlApplicationEngine *engine() const { return m_engine.get(); }

    // Loads a document into the engine; false, with the reason logged, when it made no object.
    bool load(const QUrl &url = MainDocument);

    // The process-wide object of the class, made by the console; nullptr for any other class.
    template <typename T>
    T *object() const
    {
        for (const auto &made : m_objects) {
            if (T *found = qobject_cast<T *>(made.get()))
                return found;
        }
        return nullptr;
    }

private:
    template <typename T>
    T *make();
    void registerTypes();

    std::vector<std::unique_ptr<QObject>> m_objects; // in the order of their making
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
