// For tst_scene_drive, and for live trials of two consoles on one robot: the console as the
// program runs it (srcs/app/main.cpp), driving one robot by hand, and then ended as the test
// says. Arguments: the fleet master's address, the robot's id, and optionally "watch": the
// drive overlay shown on the robot but not dragged. It prints "driving" (or "watching") once
// that is so. On standard input: "release" ends the drag and prints "released"; "drag" starts
// one again (in the drive mode, or the mapping mode when the window is in it) and prints
// "driving"; "connect" connects to the fleet master again; "map" asks the master to record a
// map with the robot; "close" closes the main window as a window manager does. A termination
// signal ends it as it ends the program. It prints "ended" once the console is gone. A press
// that started no drag prints "not driving" instead of "driving", with the notice box that took
// it, if one is open: the press goes wherever the window sends it, and a box covers the window.

#include "qml/sceneresources.h"
#include "srcs/app/console.h"
#include "srcs/base/noticeboard.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/base/platform.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString master = QString::fromLocal8Bit(argv[1]);
    const int robotId = QString::fromLocal8Bit(argv[2]).toInt();
    initSceneResources();
    Console::prepareApplication();
    Platform::quitOnTerminationSignals();
    int result = 1;
    {
        Console console;
        if (!console.load())
            return 1;
        auto *window = qobject_cast<QQuickWindow *>(console.engine()->rootObjects().value(0));
        if (!window)
            return 1;
        MyCom::instance()->setServerAddress(master);
        MyCom::instance()->establishConnection();

        QPoint start;
        bool watch = argc > 3 && QByteArray(argv[3]) == "watch";
        // In the drive mode unless the window records a map; a press in the overlay's field and
        // a drag upwards from its lower middle, forwards. The field fills the window less
        // 150 px on every side.
        bool pressed = false;
        const auto drag = [&](const QVariant &item) {
            // The button of a drag that the console ended (its mode left) is still down.
            if (pressed)
                QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start);
            pressed = false;
            const QRect field = window->contentItem()->boundingRect().toRect().adjusted(150, 150, -150, -150);
            start = QPoint(field.center().x(), field.bottom() - 10);
            if (window->property("userInteractionMode").toInt() != 2) {
                window->setProperty("currentRobotItem", item);
                window->setProperty("userInteractionMode", 3);
            }
            if (watch)
                return;
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
            pressed = true;
            QTest::mouseMove(window, start - QPoint(0, 150));
            QTest::mouseMove(window, start - QPoint(0, 300));
        };
        const auto dragging = [&] {
            QObject *overlay = window->findChild<QObject *>(QStringLiteral("driveRobotVis"));
            return overlay && overlay->property("_dragRobot").value<QObject *>();
        };
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Robot *robot = RobotContainer::instance()->findRobot(robotId);
            QVariant item;
            QMetaObject::invokeMethod(window, "robotFromId", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, robotId));
            if (!robot || !robot->robotCom()->omniDrive()->canSend() || !item.value<QObject *>() || !window->isExposed())
                return;
            poll.stop();
            drag(item);
            if (watch) {
                say("watching");
            } else if (dragging()) {
                say("driving");
            } else {
                const QString notice = NoticeBoard::instance()->text().simplified();
                const QByteArray line = notice.isEmpty() ? QByteArrayLiteral("not driving")
                                                         : QStringLiteral("not driving: a notice box is open: %1").arg(notice).toUtf8();
                say(line.constData());
            }
        });
        poll.start();

        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray buffer;
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char chunk[256];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            buffer.append(chunk, int(n));
            int end;
            while ((end = buffer.indexOf('\n')) >= 0) {
                const QByteArray line = buffer.left(end).trimmed();
                buffer.remove(0, end + 1);
                if (line == "release") {
                    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 300));
                    pressed = false;
                    say("released");
                } else if (line == "drag") {
                    watch = false;
                    poll.start();
                } else if (line == "connect") {
                    MyCom::instance()->establishConnection();
                } else if (line == "map") {
                    MyAmbrix4::instance()->startMapping(robotId, QStringLiteral("Trial"));
                } else if (line == "state") {
                    QObject *overlay = window->findChild<QObject *>(QStringLiteral("driveRobotVis"));
                    QObject *timer = overlay ? overlay->findChild<QObject *>(QStringLiteral("velTimer")) : nullptr;
                    const QByteArray state = QStringLiteral("state mode %1 dragging %2 sending %3")
                                                 .arg(window->property("userInteractionMode").toInt())
                                                 .arg(dragging() ? 1 : 0)
                                                 .arg(timer && timer->property("running").toBool() ? 1 : 0)
                                                 .toUtf8();
                    say(state.constData());
                } else if (line == "close") {
                    window->close();
                }
            }
        });
        result = app.exec();
    }
    say("ended");
    return result;
}
