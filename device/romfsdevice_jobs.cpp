// The device's thread and the jobs that run on it, one after another; Cancel and progress.

#include "romfsdevice.h"

#include "enginelink.h"

#include "romfs.h"

#include <QCoreApplication>
#include <QThread>

RomfsDevice::RomfsDevice(QObject *parent)
    : QObject(parent)
    , m_ioBuffer(ROMFS_SECTOR_SIZE, '\0')
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("RomfsDevice"));
    m_workerContext = new QObject;
    m_workerContext->moveToThread(m_thread);
    m_thread->start();
}

RomfsDevice::~RomfsDevice()
{
    // Every job gives up at its next chance, a wait on a link that does not answer at once; the
    // link is let go after them. Nothing here runs an event loop: the thread is just joined.
    {
        const QMutexLocker locker(&m_cancelMutex);
        for (const std::shared_ptr<QueuedJob> &job : std::as_const(m_jobs))
            job->canceled = true;
        if (m_runningJob && !m_committing)
            m_cancelRequested = true;
    }
    QMetaObject::invokeMethod(m_workerContext, [this] {
        disconnectNow();
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    m_thread->wait();
    // The notices those jobs queued here (the link's close among them) still reach the slots.
    if (thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    delete m_workerContext;
    delete m_thread;
}

quint64 RomfsDevice::enqueue(std::function<void()> body, JobCaller caller, JobProgress progress)
{
    auto job = std::make_shared<QueuedJob>();
    job->callerWaits = caller == JobCaller::Waits;
    job->silent = progress == JobProgress::Silent;
    {
        const QMutexLocker locker(&m_cancelMutex);
        job->id = ++m_lastJobId;
        m_jobs.insert(job->id, job);
    }
    QMetaObject::invokeMethod(m_workerContext, [this, job, body = std::move(body)] { runJob(job, body); },
                              Qt::QueuedConnection);
    return job->id;
}

void RomfsDevice::runJob(const std::shared_ptr<QueuedJob> &job, const std::function<void()> &body)
{
    {
        // A Cancel belongs to the job it was meant for: each starts with none but its own.
        const QMutexLocker locker(&m_cancelMutex);
        m_runningJob = job;
        m_committing = false;
        m_cancelRequested = job->canceled;
    }
    body();
    const QMutexLocker locker(&m_cancelMutex);
    m_jobs.remove(job->id);
    m_runningJob.reset();
    m_cancelRequested = false;
}

void RomfsDevice::runOnWorker(const std::function<void()> &work)
{
    if (QThread::currentThread() == m_thread) {
        work();
        return;
    }
    bool done = false;
    enqueue(
        [&] {
            work();
            QMetaObject::invokeMethod(this, [&done] { done = true; }, Qt::QueuedConnection);
        },
        JobCaller::Waits);
    // The blocking form: the caller's timers, signal handlers and progress slots run meanwhile.
    // Jobs started from those slots queue behind this one.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void RomfsDevice::cancelJob(quint64 id)
{
    const QMutexLocker locker(&m_cancelMutex);
    const auto it = m_jobs.constFind(id);
    if (it == m_jobs.cend())
        return;
    (*it)->canceled = true;
    if (*it == m_runningJob && !m_committing)
        m_cancelRequested = true;
}

void RomfsDevice::requestCancel()
{
    // The running job, and every job queued behind it: a stop is for all the caller has set going.
    const QMutexLocker locker(&m_cancelMutex);
    for (const std::shared_ptr<QueuedJob> &job : std::as_const(m_jobs)) {
        if (job != m_runningJob)
            job->canceled = true;
    }
    if (m_runningJob && !m_committing)
        m_cancelRequested = true;
}

void RomfsDevice::notify(std::function<void()> emitter)
{
    if (QThread::currentThread() != m_thread)
        emitter();
    else
        QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
}

void RomfsDevice::beginProgress()
{
    m_progressStarted = false;
}

void RomfsDevice::reportProgress(const QString &description, quint64 processed, quint64 total)
{
    // About 20 reports a second are all a person can follow.
    constexpr qint64 ProgressIntervalMs = 50;
    if (m_progressStarted && processed < total && m_progressClock.elapsed() < ProgressIntervalMs)
        return;
    const bool onJob = QThread::currentThread() == m_thread && m_runningJob;
    if (onJob && m_runningJob->silent)
        return;
    m_progressStarted = true;
    m_progressClock.start();
    const bool callerWaits = onJob && m_runningJob->callerWaits;
    if (!callerWaits) {
        // Slots on other threads hear it queued; the job goes on.
        emit operationProgress(description, processed, total);
        return;
    }
    // The blocking form waits for the slots, so that a Cancel asked for in one is seen before
    // the next chunk.
    QMetaObject::invokeMethod(this, [&] { emit operationProgress(description, processed, total); },
                              Qt::BlockingQueuedConnection);
}
