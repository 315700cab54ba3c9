/*
 * Runs PromptFileReader::read on the global thread pool and hands its result back together with
 * the slot number the read was started for.
 */
#include "scenes/PromptFileImport.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

PromptFileImport::PromptFileImport(QObject *parent) : QObject(parent) {}

bool PromptFileImport::start(int slot, const QString &path, int ordinal, bool negative)
{
    if (m_busy)
        return false;
    m_busy = true;
    auto *watcher = new QFutureWatcher<PromptFileReader::Result>(this);
    // Connected before setFuture(), so that even a read that ends at once is reported.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, slot] {
        const PromptFileReader::Result result = watcher->result();
        watcher->deleteLater();
        // Cleared before the signal goes out, so a receiver of finished() can start the next file
        // right away.
        m_busy = false;
        Q_EMIT finished(slot, result);
    });
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), &PromptFileReader::read, path, ordinal, negative));
    return true;
}
