/*
 * Withdraws one kept revision of a match and turns the result into one line of text and an exit
 * code. The run opens the store, puts together the record of when, where, who and why, and hands
 * it to Database::withdraw(). The WithdrawResult that comes back decides the rest: any outcome but
 * Withdrawn goes through refusal() to failWith(), so the line on standard output appears only for
 * a withdrawal that was made.
 */
#include "WithdrawCommand.h"

#include "CommandOutput.h"
#include "Database.h"
#include "Session.h"
#include "WithdrawText.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The command line's own words: lower case and no full stop, as its other messages.
QString refusal(const WithdrawResult &result)
{
    const QString revision = QString::number(result.revision);
    switch (result.outcome) {
    case WithdrawResult::Outcome::NoSuchMatch:
        return u"no publication of match %1 is kept; nothing was withdrawn"_s.arg(result.matchNo);
    case WithdrawResult::Outcome::NoSuchRevision:
        return u"match %1 has no revision %2 (it has %3); nothing was withdrawn"_s.arg(
            result.matchNo, revision, QString::number(result.revisions));
    case WithdrawResult::Outcome::AlreadyWithdrawn:
        // The stored withdrawal is optional, so it is tested before it is read; without one the
        // brackets stay empty.
        return u"revision %1 of match %2 is withdrawn already (%3); nothing was changed"_s.arg(
            revision, result.matchNo,
            result.stored.withdrawal ? withdrawalText(*result.stored.withdrawal) : QString());
    // Withdrawn is named only to complete the switch, as runWithdraw() never passes it here;
    // Failed goes on to the text below.
    case WithdrawResult::Outcome::Withdrawn:
    case WithdrawResult::Outcome::Failed:
        break;
    }
    // One arg() call with all three values fills the places in a single pass, so a %1 inside the
    // error text stays as it is.
    return u"revision %1 of match %2 could not be withdrawn: %3"_s.arg(revision, result.matchNo,
                                                                       result.error);
}

} // namespace

int runWithdraw(int &argc, char **argv, const Options &options)
{
    const QCoreApplication app(argc, argv);
    Database db(options.database, u"withdraw"_s);
    if (const QString error = db.open(Database::Mode::Keep).error; !error.isEmpty())
        return failWith(error);
    const Withdrawal withdrawal{QDateTime::currentDateTimeUtc(), options.station,
                                platform::accountName(), options.reason};
    const WithdrawResult result = db.withdraw(options.matchNo, options.revision, withdrawal);
    if (result.outcome != WithdrawResult::Outcome::Withdrawn)
        return failWith(refusal(result));
    return writeOutput(u"revision %1 of match %2 withdrawn (%3)\n"_s
                           .arg(QString::number(result.revision), result.matchNo,
                                teamsAndTotals(result.stored.publication))
                           .toUtf8());
}

} // namespace tallivo
