/*
 * Turns a store status into the title and the text the operator reads. The title depends only on
 * whether the status counts as saving, while the text is chosen by its reason and filled in from
 * the fields that reason needs. The three reasons for a store that cannot be opened, written or
 * read share one sentence, with a helper supplying the clause that names the failure. Nothing is
 * kept between calls.
 */
#include "StoreStatusText.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// What failed, as the sentence about saving names it.
QString failure(const StoreStatus &status)
{
    // Only the write and read failures get the store's name added here. CannotOpen takes the
    // default branch, so its detail must read as a whole clause after "Results are not being
    // saved:".
    switch (status.reason) {
    case StoreStatus::Reason::CannotWrite:
        return u"cannot write to %1: %2"_s.arg(status.store, status.detail);
    case StoreStatus::Reason::CannotRead:
        return u"cannot read %1: %2"_s.arg(status.store, status.detail);
    default:
        return status.detail;
    }
}

} // namespace

QString storeStatusTitle(const StoreStatus &status)
{
    return status.saving() ? u"Tallivo: results saved"_s : u"Tallivo: results NOT saved"_s;
}

QString storeStatusText(const StoreStatus &status)
{
    using Reason = StoreStatus::Reason;
    switch (status.reason) {
    case Reason::SavingAgain:
        return u"Results are being saved again to %1; nothing published meanwhile "
               "was lost."_s.arg(status.store);
    case Reason::CannotOpen:
    case Reason::CannotWrite:
    case Reason::CannotRead:
        // The journal is promised only when the status names one. Both values go into a single
        // arg() call, so a "%2" inside the failure text or a path is not taken for a placeholder.
        return status.journal.isEmpty()
                   ? u"Results are not being saved: %1. The scoreboard works as before; "
                     "publications are kept and saved when the store is back."_s.arg(
                         failure(status))
                   : u"Results are not being saved: %1. The scoreboard works as before; "
                     "publications are kept in the recovery journal (%2) and saved when the "
                     "store is back."_s.arg(failure(status),
                                            QDir::toNativeSeparators(status.journal));
    case Reason::NotAnswering:
        return u"Results are not being saved: %1 has not answered for %2 seconds. The "
               "scoreboard works as before; publications are kept and saved when the store "
               "answers."_s.arg(status.store, QString::number(status.count));
    case Reason::HeldInMemory:
        // An empty detail would leave bare brackets, so a general cause stands in for it.
        return u"%1 published results are held in memory only: neither %2 nor the recovery "
               "journal has taken them (%3). They are lost if Tallivo or the computer stops "
               "before either is back."_s.arg(
                   QString::number(status.count), status.store,
                   status.detail.isEmpty() ? u"the disk does not answer"_s : status.detail);
    case Reason::DamagedFileSetAside:
        // %1 occurs twice and arg() fills both, as the new store takes the damaged one's name.
        return u"The results file %1 is damaged or not a Tallivo store. It is kept, "
               "unchanged, as %2; a new one was started at %1."_s.arg(
                   status.store, QDir::toNativeSeparators(status.path));
    case Reason::JournalNotTrusted:
        return u"The recovery file %1 is not the user's own, or others may change it: it was "
               "set aside unread. Look at it before moving it back."_s.arg(status.path);
    case Reason::JournalLinesUnread:
        return u"%1 lines of the recovery journal could not be read; they are kept in "
               "%2."_s.arg(QString::number(status.count), status.paths.join(u", "_s));
    case Reason::JournalUnreadable:
        return u"The recovery journal could not be read: %1."_s.arg(status.detail);
    case Reason::JournalReplayed:
        // The placeholders shift between the forms: with a count of 1, %1 is the store; with 4, %1
        // is "4" and %2 the store.
        return status.count == 1
                   ? u"1 publication kept during the last run was stored in %1."_s.arg(status.store)
                   : u"%1 publications kept during the last run were stored in %2."_s.arg(
                         QString::number(status.count), status.store);
    }
    // Reached only by a reason without a case above; the text is then empty. Leaving out a default
    // lets compilers warn when a new reason is not handled.
    return {};
}

} // namespace tallivo
