#pragma once

// Draw calls of a window's frames, read from the scene graph renderer's own report of the
// batches it draws (QSG_RENDERER_DEBUG=render). The renderer reads that variable once, when
// it first renders, so enableRendererReport() must run before the first window is shown;
// with the report on, every frame costs the renderer its text, so timed runs leave it off.
//
// A merged batch is one call; an unmerged batch is one call per node it holds. Passes that
// render into a layer (an effect's or a shader source's texture) come before the window's own
// pass within a frame and are counted apart. The report's wording depends on the toolkit's
// version, which is why its reading lives here alone.

#include <QObject>
#include <QString>
#include <QStringList>

class QQuickWindow;

namespace zel {
namespace test {

struct FrameDrawCalls
{
    int calls = 0;       // the window's own pass
    int batches = 0;     // the window's own pass
    int layerPasses = 0; // passes into layers before it
    int layerCalls = 0;  // their calls together
};

// Reads the report of one frame: the lines the renderer wrote between the start of the
// frame's rendering and its end. False when the lines hold no pass at all.
bool parseRendererReport(const QStringList &lines, FrameDrawCalls *frame);

// Sets QSG_RENDERER_DEBUG so that the renderer reports its batches, and takes the report's
// lines out of the message stream from then on (other messages pass on).
void enableRendererReport();

// Counts the draw calls of the window's frames from the renderer's report.
class DrawCallCounter
{
public:
    explicit DrawCallCounter(QQuickWindow *window);
    ~DrawCallCounter();
    DrawCallCounter(const DrawCallCounter &) = delete;
    DrawCallCounter &operator=(const DrawCallCounter &) = delete;

    // Asks the window for a frame and counts the first one rendered from then on, running
    // the event loop until it is done or ms have passed. False, with the reason in *error,
    // on time-out or an unreadable report.
    bool countFrame(FrameDrawCalls *frame, int ms, QString *error = nullptr);

    // The lines of the last frame counted, for a failure message.
    QStringList lastReport() const;

private:
    QQuickWindow *m_window;
    QMetaObject::Connection m_started; // the window's frame starts rendering
    QMetaObject::Connection m_ended;   // and is rendered
};

} // namespace test
} // namespace zel
