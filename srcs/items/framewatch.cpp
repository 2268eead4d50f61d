#include "srcs/items/framewatch.h"

#include <QQuickWindow>

#include <utility>

FrameWatch::FrameWatch(QObject *context, std::function<void()> ask, std::function<void()> drawn)
    : m_context(context)
    , m_ask(std::move(ask))
    , m_drawn(std::move(drawn))
{
}

FrameWatch::~FrameWatch()
{
    disconnectAll();
}

void FrameWatch::disconnectAll()
{
    QObject::disconnect(m_begin);
    QObject::disconnect(m_end);
    QObject::disconnect(m_told);
}

void FrameWatch::watch(QQuickWindow *window)
{
    disconnectAll();
    // A frame of the window left is no frame of this one.
    m_state->drawing = false;
    m_state->drawn = 0;
    // Nothing is drawing in the window come to.
    if (std::exchange(m_held, false))
        m_ask();
    if (!window)
        return;
    // From the start of the drawing, not of the sync: a sync that changed nothing draws
    // nothing and tells no end. The GUI thread is let go between the two, for a moment.
    m_begin = QObject::connect(window, &QQuickWindow::beforeRendering, m_context,
                               [state = m_state] { state->drawing = true; }, Qt::DirectConnection);
    // Drawn, before the swap: a grab draws but does not swap.
    m_end = QObject::connect(window, &QQuickWindow::afterRendering, m_context,
                             [state = m_state] {
                                 state->drawing = false;
                                 ++state->drawn;
                             },
                             Qt::DirectConnection);
    m_told = QObject::connect(window, &QQuickWindow::afterRendering, m_context, [this] { frameDrawn(); },
                              Qt::QueuedConnection);
}

void FrameWatch::request()
{
    if (m_state->drawing)
        m_held = true;
    else
        m_ask();
}

void FrameWatch::frameDrawn()
{
    // Told on a later turn, by when the window may have handed over another frame, which tells
    // again once drawn.
    if (m_state->drawing)
        return;
    if (std::exchange(m_held, false))
        m_ask();
    if (m_drawn)
        m_drawn();
}
