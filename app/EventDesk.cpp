#include "EventDesk.h"

using namespace Qt::StringLiterals;

namespace tallivo {

EventDesk::EventDesk(const StoreLocation &location, FrmEntry &entry, QObject *parent)
    : QObject(parent), m_store(location), m_entry(entry), m_nextMatch(u"&Next match"_s),
      m_notice(&entry)
{
    connect(&m_store, &EventStore::eventChanged, this, [this](const EventSchedule &event) {
        m_event = event;
        Q_EMIT changed();
    });
    connect(&m_store, &EventStore::publishedMatchesChanged, this,
            [this](const QStringList &matchNos) {
                m_storedPublished = matchNos;
                Q_EMIT changed();
            });
    m_entry.setPublicationCheck([this](Publication &publication) {
        publication.scheduleCheck = checkPublication(publication, m_event);
    });
    connect(&m_entry, &FrmEntry::published, this, [this](const Publication &publication) {
        m_publishedHere.insert(publication.matchNo);
        if (!publication.scheduleCheck.isEmpty())
            m_notice.show(u"Tallivo: match differs from the schedule"_s,
                          publication.scheduleCheck.join(u'\n') +
                              u"\n\nIt is published as typed. Correct it and publish again to "
                              "make its next revision."_s);
        Q_EMIT changed();
    });

    m_nextMatch.setObjectName(u"actNextMatch"_s);
    m_nextMatch.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_nextMatch.setShortcutContext(Qt::WindowShortcut);
    connect(&m_nextMatch, &QAction::triggered, this, &EventDesk::nextMatch);
}

void EventDesk::open()
{
    // Added last, so the entry window's context menu reads in the order it was built.
    m_entry.addAction(&m_nextMatch);
    m_store.open();
}

QStringList EventDesk::publishedMatchNos() const
{
    QStringList all = m_storedPublished;
    for (const QString &matchNo : m_publishedHere)
        all << matchNo;
    return all;
}

void EventDesk::nextMatch()
{
    if (!m_event.hasSchedule()) {
        m_entry.startMatch(std::nullopt);
        return;
    }
    if (const std::optional<ScheduledMatch> next =
            tallivo::nextMatch(m_event.matches, publishedMatchNos())) {
        m_entry.startMatch(next);
        return;
    }
    // Not a match number made up past the schedule's end: the operator decides.
    m_notice.show(u"Tallivo: schedule done"_s,
                  u"Every match of the schedule is published. Type the next match by "
                  "hand, or load a longer schedule."_s,
                  QMessageBox::Information);
}

} // namespace tallivo
