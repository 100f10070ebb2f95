// SPDX-License-Identifier: MIT
#include "timeline/window/view_builder.h"

#include <memory>

#include <QPointer>

#include "platform/freed_memory.h"

ViewBuilder::ViewBuilder()
{
    // Lambdas queued on this worker run on m_thread, one at a time in the order queued.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    // The worker is deleted when the thread's event loop ends, which the destructor waits for.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("timeline views"));
    m_thread.start();
}

ViewBuilder::~ViewBuilder()
{
    m_thread.quit();
    m_thread.wait();
}

void ViewBuilder::build(QObject *context, TimelineViewInput input, Calendar calendar,
                        std::function<void(TimelineView)> done)
{
    // The guard goes null once the context is destroyed, so no view is built or handed to a window
    // that is gone.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        m_worker,
        [guard, input = std::move(input), calendar = std::move(calendar), done = std::move(done)]() mutable {
            if (!guard)
                return;
            // The view is held by a shared pointer so the reply carries it without copying it.
            auto view = std::make_shared<TimelineView>(buildTimelineView(input, calendar));
            // Let go of the rows on screen before they are handed the view,
            // so that the list can change them in place.
            input = TimelineViewInput();
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, done = std::move(done), view]() {
                    // Checked again on the context's thread: the context may be destroyed while
                    // the reply waits in its queue.
                    if (guard)
                        done(std::move(*view));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ViewBuilder::giveBackFreedMemory()
{
    // Queued behind every earlier drop, so what they held is already freed when this runs.
    QMetaObject::invokeMethod(
        m_worker, [] { ::giveBackFreedMemory(); }, Qt::QueuedConnection);
}
