#pragma once

#include <QMetaObject>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QQuickWindow;

// Watches the render thread of a drawing item's window: whether it is drawing a frame, how
// many it has drawn, and a call on the item's thread after each.
//
// An item that changes while a frame is drawn waits for it before it asks for the next: the
// window hands a frame over to the render thread only once it has drawn the last, and the GUI
// thread stands still until then. A site's thousands of shapes arriving take a software
// renderer 50-120 ms to upload and draw, and a window asked for another frame meanwhile, by the
// next of a site's documents, answered nothing for as long.
class FrameWatch
{
public:
    // `drawn` runs on the thread of `context` (the item) after each frame drawn.
    FrameWatch(QObject *context, std::function<void()> drawn);
    ~FrameWatch();
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;

    // Watches this window (none for nullptr) in place of the last.
    void watch(QQuickWindow *window);
    // The render thread is drawing a frame (a grab's too).
    bool drawing() const { return m_state->drawing.load(); }
    // The frames drawn since the window was watched.
    unsigned framesDrawn() const { return m_state->drawn.load(); }

private:
    struct State
    {
        std::atomic<bool> drawing{false};
        std::atomic<unsigned> drawn{0};
    };
    void disconnectAll();

    QObject *const m_context;
    const std::function<void()> m_drawn;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    QMetaObject::Connection m_begin;
    QMetaObject::Connection m_end;
    QMetaObject::Connection m_told;
};
