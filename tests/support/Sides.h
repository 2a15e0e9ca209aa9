#pragma once

// One side of a publication as the entry window makes it: its two teams, its total and the
// winning bonus within it (10 to the higher total, 5 each for a tie); the subtotal is the
// rest.

#include "Publication.h"

#include <QString>

namespace test_sides {

inline tallivo::PublishedSide side(const QString &team1, const QString &team2, int total, int bonus)
{
    using namespace Qt::StringLiterals;
    tallivo::PublishedSide s;
    s.teamNo1 = team1;
    s.teamNo2 = team2;
    s.teamNo = team1 + u" & "_s + team2;
    s.winningBonus = bonus;
    s.subtotal = total - bonus;
    s.totalPoints = total;
    return s;
}

} // namespace test_sides
