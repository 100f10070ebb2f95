// SPDX-License-Identifier: MIT
#include "core/store/store_reader.h"

StoreReader::StoreReader(const QString &path)
    : m_path(path)
    , m_store(std::make_shared<std::unique_ptr<Store>>())
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("store reader"));
    m_thread.start();
}

StoreReader::~StoreReader()
{
    // The connection is closed on the thread that used it.
    QMetaObject::invokeMethod(
        m_worker, [store = m_store]() { store->reset(); }, Qt::QueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void StoreReader::post(std::function<void(Store *)> job)
{
    QMetaObject::invokeMethod(
        m_worker,
        [job = std::move(job), store = m_store, path = m_path]() {
            // Opened on first use, and again after a failed open: the
            // monitor's connection may create the file only after the
            // reader exists.
            // A file deleted or replaced under the app is read anew.
            if (*store && (*store)->fileMoved())
                store->reset();
            if (!*store && !path.isEmpty())
                *store = Store::openReadOnly(path);
            job(store->get());
        },
        Qt::QueuedConnection);
}
