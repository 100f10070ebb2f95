// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QObject>
#include <QThread>

#include "core/text/calendar.h"
#include "timeline/window/timeline_view.h"

// Builds the Timeline's views on a thread of its own, one at a time, so that
// a month of rows never holds the GUI thread. Each view comes back as a call
// on the thread of its context object, and is dropped if the context is gone.
class ViewBuilder final
{
public:
    ViewBuilder();
    ~ViewBuilder();
    ViewBuilder(const ViewBuilder &) = delete;
    ViewBuilder &operator=(const ViewBuilder &) = delete;

    // calendar: a copy of the builder's own; one is not to be shared between threads.
    void build(QObject *context, TimelineViewInput input, Calendar calendar, std::function<void(TimelineView)> done);

    // Frees the values on the builder's thread: a month of rows or list
    // entries takes milliseconds to free, which the GUI thread does not wait for.
    template<typename... Values>
    void drop(Values... values)
    {
        QMetaObject::invokeMethod(
            m_worker, [... held = std::move(values)] {}, Qt::QueuedConnection);
    }

    // Once what was dropped so far is freed, hands the free pages of every
    // thread's heap back to the system: the allocator keeps them otherwise,
    // and a closed window's month of rows would stay in the app's footprint.
    void giveBackFreedMemory();

private:
    QThread m_thread;
    // Lives on m_thread.
    QObject *m_worker = nullptr;
};
