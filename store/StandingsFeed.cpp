#include "StandingsFeed.h"

#include "StandingsFormat.h"

#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace tallivo {

StandingsFeed::StandingsFeed(StoreLocation location, QObject *parent)
    : QObject(parent), m_location(std::move(location)), m_thread(std::make_unique<QThread>()),
      m_context(new QObject)
{
    qRegisterMetaType<tallivo::StandingsReport>();
    m_context->moveToThread(m_thread.get());
    m_thread->setObjectName(u"standings"_s);
    m_thread->start();
}

StandingsFeed::~StandingsFeed()
{
    // The connection is closed on the thread that opened it.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_db.reset();
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void StandingsFeed::refresh()
{
    if (m_asked.exchange(true))
        return; // one is waiting already and will read what is there by then
    QMetaObject::invokeMethod(
        m_context, [this] { compute(); }, Qt::QueuedConnection);
}

void StandingsFeed::compute()
{
    m_asked = false;
    QString error;
    if (!m_db) {
        // Qt names connections per process, and two stations may share one (as in tests):
        // a name used twice would close the other feed's connection under it.
        static std::atomic<int> made{0};
        m_db = std::make_unique<Database>(m_location, u"standings-feed-%1"_s.arg(++made));
        error = m_db->open(Database::Mode::ReadOnly).error;
        if (!error.isEmpty()) {
            m_db.reset();
            Q_EMIT unavailable(error);
            return;
        }
    }
    StandingsReport report;
    if (!readStandings(*m_db, report, error)) {
        m_db.reset(); // opened again next time: the server may be back
        Q_EMIT unavailable(error);
        return;
    }
    Q_EMIT standingsChanged(report);
    Q_EMIT jsonChanged(toStandingsJson(report));
}

} // namespace tallivo
