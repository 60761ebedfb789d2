#pragma once

#include "romfsdevice.h"

#include <QFutureWatcher>
#include <QObject>

#include <functional>

// Calls DONE with the job's result on CONTEXT's thread once the job has ended; nothing when
// CONTEXT is gone by then. The window's only way to hear from a job: nothing waits for it.
template <typename T>
void whenDone(QObject *context, const DeviceJob<T> &job, std::function<void(const T &)> done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(job.future);
}
