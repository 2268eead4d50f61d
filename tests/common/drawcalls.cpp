#include "tests/common/drawcalls.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutex>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

namespace zel {
namespace test {

namespace {

// The counter's state, shared by the message handler (called in the render thread) and the
// counting thread.
struct Capture
{
    QMutex mutex;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    bool passDefaultDebug = true; // the default category's debug was on before the counter
    QQuickWindow *window = nullptr;
    enum Stage { Idle, Armed, Recording, Done } stage = Idle;
    QStringList lines;
    QEventLoop *waiting = nullptr; // the counting thread's loop, ended when the frame is done
};

Capture &capture()
{
    static Capture c;
    return c;
}

bool isReportLine(const QString &message)
{
    return message.startsWith(QLatin1String("Rendering:")) || message.contains(QLatin1String("[  merged]"))
           || message.contains(QLatin1String("[unmerged]"));
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Capture &c = capture();
    const bool defaultDebug =
        type == QtDebugMsg && (!context.category || qstrcmp(context.category, "default") == 0);
    QtMessageHandler previous;
    {
        QMutexLocker lock(&c.mutex);
        if (defaultDebug && isReportLine(message)) {
            if (c.stage == Capture::Recording)
                c.lines << message;
            return;
        }
        previous = c.previous;
        // Turned on for the report only: the program's own debug output stays as it was.
        if (defaultDebug && !c.passDefaultDebug)
            return;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

bool parseRendererReport(const QStringList &lines, FrameDrawCalls *frame)
{
    static const QRegularExpression nodes(QStringLiteral("Nodes:\\s*(\\d+)"));
    QList<FrameDrawCalls> passes;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Rendering:"))) {
            passes << FrameDrawCalls();
            continue;
        }
        if (passes.isEmpty())
            return false;
        FrameDrawCalls &pass = passes.last();
        if (line.contains(QLatin1String("[  merged]"))) {
            pass.calls += 1;
            pass.batches += 1;
        } else if (line.contains(QLatin1String("[unmerged]"))) {
            const QRegularExpressionMatch m = nodes.match(line);
            if (!m.hasMatch())
                return false;
            pass.calls += m.captured(1).toInt();
            pass.batches += 1;
        }
    }
    if (passes.isEmpty())
        return false;
    // Layers are rendered while the window's pass prepares its nodes, so the window's own pass
    // is the last.
    *frame = passes.takeLast();
    frame->layerPasses = passes.size();
    frame->layerCalls = 0;
    for (const FrameDrawCalls &pass : passes)
        frame->layerCalls += pass.calls;
    return true;
}

void enableRendererReport()
{
    qputenv("QSG_RENDERER_DEBUG", "render");
    // The report's lines are taken from the stream from now on, counted or not: each frame
    // writes one per batch.
    Capture &c = capture();
    QMutexLocker lock(&c.mutex);
    if (!c.installed) {
        c.installed = true;
        c.previous = qInstallMessageHandler(handler);
    }
}

DrawCallCounter::DrawCallCounter(QQuickWindow *window)
    : m_window(window)
{
    Capture &c = capture();
    QMutexLocker lock(&c.mutex);
    c.window = window;
    c.stage = Capture::Idle;
    c.lines.clear();
    // The report is written to the default category's debug stream, which a program may have
    // switched off.
    QLoggingCategory *category = QLoggingCategory::defaultCategory();
    c.passDefaultDebug = category->isDebugEnabled();
    category->setEnabled(QtDebugMsg, true);
    if (!c.installed) {
        c.installed = true;
        c.previous = qInstallMessageHandler(handler);
    }
    m_started = QObject::connect(window, &QQuickWindow::beforeRendering, window, [] {
        Capture &c = capture();
        QMutexLocker lock(&c.mutex);
        if (c.stage == Capture::Armed) {
            c.lines.clear();
            c.stage = Capture::Recording;
        }
    }, Qt::DirectConnection);
    m_ended = QObject::connect(window, &QQuickWindow::afterRendering, window, [] {
        Capture &c = capture();
        QMutexLocker lock(&c.mutex);
        if (c.stage == Capture::Recording) {
            c.stage = Capture::Done;
            if (c.waiting)
                QMetaObject::invokeMethod(c.waiting, "quit", Qt::QueuedConnection);
        }
    }, Qt::DirectConnection);
}

DrawCallCounter::~DrawCallCounter()
{
    Capture &c = capture();
    QObject::disconnect(m_started);
    QObject::disconnect(m_ended);
    QMutexLocker lock(&c.mutex);
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, c.passDefaultDebug);
    c.passDefaultDebug = true;
    c.window = nullptr;
    c.stage = Capture::Idle;
}

bool DrawCallCounter::countFrame(FrameDrawCalls *frame, int ms, QString *error)
{
    Capture &c = capture();
    {
        QMutexLocker lock(&c.mutex);
        c.stage = Capture::Armed;
        c.lines.clear();
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    {
        QMutexLocker lock(&c.mutex);
        c.waiting = &loop;
    }
    m_window->update();
    loop.exec();
    bool done;
    {
        QMutexLocker lock(&c.mutex);
        c.waiting = nullptr;
        done = c.stage == Capture::Done;
        if (!done)
            c.stage = Capture::Idle;
    }
    if (!done) {
        if (error)
            *error = QStringLiteral("no frame was rendered within %1 ms").arg(ms);
        return false;
    }
    QStringList lines;
    {
        QMutexLocker lock(&c.mutex);
        c.stage = Capture::Idle;
        lines = c.lines;
    }
    if (!parseRendererReport(lines, frame)) {
        if (error)
            *error = QStringLiteral("the renderer's report could not be read (is QSG_RENDERER_DEBUG=render set "
                                    "before the first window?): ")
                     + lines.join(QLatin1Char('\n'));
        return false;
    }
    return true;
}

QStringList DrawCallCounter::lastReport() const
{
    Capture &c = capture();
    QMutexLocker lock(&c.mutex);
    return c.lines;
}

} // namespace test
} // namespace zel
