#include "StoreWorker.h"

#include "Database.h"

#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tallivo {

StoreJob::StoreJob() = default;

StoreJob::StoreJob(const StoreLocation &location, const QString &connectionPrefix)
    : m_db(std::make_unique<Database>(location, uniqueConnectionName(connectionPrefix)))
{
}

StoreJob::~StoreJob() = default;

QString StoreJob::uniqueConnectionName(const QString &prefix)
{
    static std::atomic<int> made{0};
    return u"%1-%2"_s.arg(prefix, QString::number(++made));
}

qint64 StoreJob::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StoreJob::stop(QThread *home)
{
    stopping();
    // The connection is closed on the thread that opened it.
    if (m_db)
        m_db->close();
    moveToThread(home);
    // Quit from here: a quit from outside could end the loop before this ran.
    QThread::currentThread()->quit();
}

StoreWorker::StoreWorker(QObject *owner, const QString &threadName, Times times, uint stackSize)
    : m_times(times), m_link(std::make_shared<StoreWorkerLink>()),
      m_thread(std::make_unique<QThread>()), m_watch(new QTimer(this))
{
    m_link->owner = owner;
    m_thread->setObjectName(threadName);
    m_thread->setStackSize(stackSize);
    m_watch->setInterval(m_times.watchEvery);
    connect(m_watch, &QTimer::timeout, this, &StoreWorker::look);
}

StoreWorker::~StoreWorker()
{
    (void)close();
}

void StoreWorker::start(StoreJob *job)
{
    if (m_job || m_stopped || !m_thread)
        return;
    job->m_link = m_link;
    job->moveToThread(m_thread.get());
    {
        QMutexLocker lock(&m_posting);
        m_job = job;
    }
    m_thread->start();
    m_watch->start();
}

void StoreWorker::look()
{
    const qint64 since = m_link->busySince;
    if (since == 0)
        return;
    const qint64 busyMs = StoreJob::nowMs() - since;
    if (busyMs > m_times.hangAfter.count())
        Q_EMIT hung(busyMs);
}

void StoreWorker::stop()
{
    m_watch->stop();
    QMutexLocker lock(&m_posting);
    if (!m_job)
        return;
    m_stopped = std::exchange(m_job, nullptr);
    QMetaObject::invokeMethod(m_stopped, [job = m_stopped, home = thread()] { job->stop(home); });
}

bool StoreWorker::wait(QDeadlineTimer deadline)
{
    if (m_thread && m_stopped) {
        if (m_thread->wait(deadline)) {
            delete std::exchange(m_stopped, nullptr);
        } else {
            // Destroying a running thread would abort the program: ending the process ends it.
            // Should its call come back after all, the stop asked for ends it, and both go.
            QThread *left = m_thread.release();
            connect(left, &QThread::finished, left,
                    [left, job = std::exchange(m_stopped, nullptr)] {
                        delete job;
                        left->deleteLater();
                    });
            m_stuck = true;
        }
    }
    detach();
    return !m_stuck;
}

void StoreWorker::abandon()
{
    m_watch->stop();
    {
        QMutexLocker lock(&m_posting);
        m_job = nullptr;
    }
    m_stopped = nullptr;
    (void)m_thread.release();
    m_stuck = true;
}

void StoreWorker::detach()
{
    QMutexLocker lock(&m_link->sending);
    m_link->owner = nullptr;
}

} // namespace tallivo
