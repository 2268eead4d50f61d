#pragma once

#include <QMetaObject>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QQuickWindow;

// Watches the render thread of a drawing item's window, and asks for the item's build and
// frame when none is being drawn.
//
// An item that changes while a frame is drawn waits for it before it asks for the next: the
// window hands a frame over to the render thread only once it has drawn the last, and the GUI
// thread stands still until then. A site's thousands of shapes arriving take a software
// renderer 50-120 ms to upload and draw, and a window asked for another frame meanwhile, by the
// next of a site's documents, answered nothing for as long.
class FrameWatch
{
public:
    // On the thread of `context` (the item): `ask` asks the window for the item's build and
    // frame; `drawn`, if any, runs after a frame drawn, when no other is being drawn.
    FrameWatch(QObject *context, std::function<void()> ask, std::function<void()> drawn = {});
    ~FrameWatch();
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;

    // Watches this window (none for nullptr) in place of the last; an ask held for the last
    // window's frame is made.
    void watch(QQuickWindow *window);
    // Asks at once, or once the frame being drawn is drawn.
    void request();
    // The item was built meanwhile (the window polished it for another frame): nothing waits.
    void drop() { m_held = false; }
    // The frames drawn since the window was watched (a grab's too).
    unsigned framesDrawn() const { return m_state->drawn.load(); }

private:
    struct State
    {
        std::atomic<bool> drawing{false};
        std::atomic<unsigned> drawn{0};
    };
    void disconnectAll();
    // After a frame drawn, on the item's thread.
    void frameDrawn();

    QObject *const m_context;
    const std::function<void()> m_ask;
    const std::function<void()> m_drawn;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    // request() waits for the frame being drawn.
    bool m_held = false;
    QMetaObject::Connection m_begin;
    QMetaObject::Connection m_end;
    QMetaObject::Connection m_told;
};
