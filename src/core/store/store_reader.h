// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include "core/store/store.h"

// Runs the windows' slower queries (a month of history can take tens of
// milliseconds) on a thread of its own, over a second, read-only connection
// to the activity database, so the GUI thread never waits for one. Each
// query's answer comes back as a call on the thread of its context object;
// an answer whose context is gone by then is dropped.
class StoreReader final
{
public:
    // path: the database the monitor writes (Store::location()). An empty
    // path, or a file that cannot be opened, gives a reader that answers
    // every query with an empty (default) result.
    explicit StoreReader(const QString &path);
    ~StoreReader();
    StoreReader(const StoreReader &) = delete;
    StoreReader &operator=(const StoreReader &) = delete;

    // Runs query(store) on the reader's thread, then done(result) on the
    // context's thread. Queries run one at a time in the order asked.
    template<typename Query, typename Done>
    void read(QObject *context, Query query, Done done)
    {
        using Result = std::invoke_result_t<Query, Store &>;
        QPointer<QObject> guard(context);
        post([guard, query = std::move(query), done = std::move(done)](Store *store) mutable {
            auto result = std::make_shared<Result>(store ? query(*store) : Result{});
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, done = std::move(done), result]() mutable {
                    if (guard)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

private:
    void post(std::function<void(Store *)> job);

    const QString m_path;
    QThread m_thread;
    // Lives on m_thread; owns the connection there.
    QObject *m_worker = nullptr;
    std::shared_ptr<std::unique_ptr<Store>> m_store;
};
