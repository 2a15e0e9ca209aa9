/*
 * Words what the operator reads about withdrawing a published result: the question before it, the
 * note of who withdrew it and the outcome after it. The question and the outcome name the result
 * through teamsAndTotals, so both describe it alike.
 */
#include "WithdrawText.h"

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString totalOf(const PublishedSide &side)
{
    // Tests whether the number is there, not its value, so a total of 0 prints "0"; the side's
    // text is used only without a number.
    return side.totalPoints ? QString::number(*side.totalPoints) : side.total;
}

} // namespace

QString teamsAndTotals(const Publication &publication)
{
    // Gives, say, "Red 12: 85, Blue 7: 90". All four values go into one arg call, which fills them
    // in a single pass, so a %1 inside a team's number is not replaced in turn.
    return u"Red %1: %2, Blue %3: %4"_s.arg(publication.red.teamNo, totalOf(publication.red),
                                            publication.blue.teamNo, totalOf(publication.blue));
}

QString withdrawQuestion(const StoredPublication &stored)
{
    // The revision is made a string first because the arg call that takes several values at once
    // takes strings.
    return u"Withdraw revision %1 of match %2 (%3)?\n\nIt stays kept and shown as withdrawn, "
           "and counts nowhere: not in the standings, not as the match's result, not as "
           "played."_s.arg(QString::number(stored.revision), stored.publication.matchNo,
                           teamsAndTotals(stored.publication));
}

QString withdrawalText(const Withdrawal &withdrawal)
{
    QString text =
        u"at %1 by %2 on %3"_s.arg(withdrawal.at.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s),
                                   withdrawal.by, withdrawal.station);
    // Without a reason the text ends at the station, with no colon left over.
    if (!withdrawal.reason.isEmpty())
        text += u": "_s + withdrawal.reason;
    return text;
}

QString withdrawResultText(const WithdrawResult &result)
{
    const QString revision = QString::number(result.revision);
    switch (result.outcome) {
    case WithdrawResult::Outcome::Withdrawn:
        return u"Revision %1 of match %2 (%3) is withdrawn."_s.arg(
            revision, result.matchNo, teamsAndTotals(result.stored.publication));
    case WithdrawResult::Outcome::NoSuchMatch:
        return u"No publication of match %1 is kept; nothing was withdrawn."_s.arg(result.matchNo);
    case WithdrawResult::Outcome::NoSuchRevision:
        return u"Match %1 has no revision %2 (it has %3); nothing was withdrawn."_s.arg(
            result.matchNo, revision, QString::number(result.revisions));
    case WithdrawResult::Outcome::AlreadyWithdrawn:
        // The withdrawal is tested before it is read; without one the parentheses stay empty.
        return u"Revision %1 of match %2 is withdrawn already (%3); nothing was changed."_s.arg(
            revision, result.matchNo,
            result.stored.withdrawal ? withdrawalText(*result.stored.withdrawal) : QString());
    case WithdrawResult::Outcome::Failed:
        // Leaves the switch for the failure text at the end, the only outcome here that carries
        // result.error.
        break;
    }
    return u"Revision %1 of match %2 could not be withdrawn: %3"_s.arg(revision, result.matchNo,
                                                                       result.error);
}

} // namespace tallivo
