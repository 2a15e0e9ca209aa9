#pragma once

#include "StandingsRead.h"
#include "StoreLocation.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace tallivo {

// The standings of what the store keeps, recomputed on a thread of its own (with the
// standings before the newest publish, a few thousand matches take longer than a publish
// may), with a read-only connection of its own. Requests that arrive while one is being
// computed make one more computation, not one each.
class StandingsFeed : public QObject
{
    Q_OBJECT

public:
    explicit StandingsFeed(StoreLocation location, QObject *parent = nullptr);
    ~StandingsFeed() override;
    StandingsFeed(const StandingsFeed &) = delete;
    StandingsFeed &operator=(const StandingsFeed &) = delete;

    // Asks for the standings as the store holds them now; from any thread.
    void refresh();

Q_SIGNALS:
    // Emitted on the feed's thread: connect queued (the default across threads).
    void standingsChanged(const tallivo::StandingsReport &report);
    // The same as JSON, as `tallivo standings --format json` writes it.
    void jsonChanged(const QByteArray &json);
    void unavailable(const QString &error);

private:
    void compute();

    StoreLocation m_location;
    std::unique_ptr<QThread> m_thread;
    QObject *m_context;             // lives on m_thread
    std::unique_ptr<Database> m_db; // used on m_thread only
    std::atomic<bool> m_asked = false;
};

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::StandingsReport)
