#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tallivo {

// What the operator is to hear about saving, as values: the notice that shows it chooses
// the words. Sent when saving stops or resumes, and when something happened to the store
// that they must know about (a damaged file set aside).
struct StoreStatus
{
    enum class State { Saving, NotSaving };
    enum class Reason {
        SavingAgain,         // the store took everything published meanwhile
        CannotOpen,          // detail: why the store could not be opened
        CannotWrite,         // detail: the store's own error
        CannotRead,          // detail: the store's own error
        NotAnswering,        // count: the seconds a call has not come back for
        HeldInMemory,        // count: publications; detail: the journal's error (empty: no answer)
        DamagedFileSetAside, // path: where the damaged file is kept
        JournalNotTrusted,   // path: the recovery file set aside unread
        JournalLinesUnread,  // count: lines; paths: the files they are kept in
        JournalUnreadable,   // detail: what could not be read, and why
        JournalReplayed,     // count: publications an earlier run left that are now stored
    };

    StoreStatus() = default;
    StoreStatus(State state, Reason reason, QString store = {})
        : state(state), reason(reason), store(std::move(store))
    {
    }

    State state = State::Saving;
    Reason reason = Reason::SavingAgain;
    QString store;   // the store, as the operator names it
    QString journal; // not saving: the journal's folder that keeps publications, if any
    QString path;
    QStringList paths;
    QString detail;
    qint64 count = 0;

    [[nodiscard]] bool saving() const { return state == State::Saving; }

    friend bool operator==(const StoreStatus &, const StoreStatus &) = default;
};

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::StoreStatus)
