// Makes a results store for the benchmarks: MATCHES kept matches among TEAMS teams, a tenth
// of them corrected once (a second revision, a minute later, from the other field), as the
// program itself would have stored them, in one transaction so that 100,000 take seconds.
//
// Usage: bench_make_store STORE MATCHES TEAMS   (STORE: a file, sqlite:PATH or postgresql://...)

#include "Database.h"
#include "Publication.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <cstdio>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

tallivo::PublishedSide side(int match, int first, int teams, int yellow, bool won)
{
    tallivo::PublishedSide s;
    s.teamNo1 = QString::number(1 + (match * 4 + first) % teams);
    s.teamNo2 = QString::number(1 + (match * 4 + first + 1) % teams);
    s.teamNo = s.teamNo1 + u" & "_s + s.teamNo2;
    s.yellowCount = QString::number(yellow);
    s.redCount = u"0"_s;
    s.penaltiesCount = QString::number(match % 3);
    s.hang1 = match % 2 == 0;
    s.subtotal = yellow - match % 3;
    s.winningBonus = won ? 10 : 0;
    s.totalPoints = s.subtotal + s.winningBonus;
    s.yellow = s.yellowCount + u" X 1"_s;
    s.yellowSubT = u"= "_s + s.yellowCount;
    s.penalties = s.penaltiesCount;
    s.winningBonusSubT = u"= "_s + QString::number(s.winningBonus);
    s.total = QString::number(*s.totalPoints);
    return s;
}

tallivo::Publication publication(int match, int teams, bool corrected)
{
    tallivo::Publication p;
    p.matchNo = QString::number(match);
    p.matchNum = u"Match "_s + p.matchNo;
    const int red = 5 + match % 17 + (corrected ? 1 : 0);
    const int blue = 5 + match % 13;
    p.red = side(match, 0, teams, red, red > blue);
    p.blue = side(match, 2, teams, blue, blue >= red);
    p.station = corrected ? u"Field 2"_s : u"Field 1"_s;
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(9, 0), Qt::UTC)
                        .addSecs(qint64(match) * 7 * 60 + (corrected ? 60 : 0));
    return p;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_make_store STORE MATCHES TEAMS\n");
        return 2;
    }
    const QString given = QString::fromLocal8Bit(argv[1]);
    const auto parsed = tallivo::StoreLocation::parse(given);
    if (!std::holds_alternative<tallivo::StoreLocation>(parsed)) {
        std::fprintf(stderr, "%s\n", qPrintable(std::get<QString>(parsed)));
        return 2;
    }
    const auto location = std::get<tallivo::StoreLocation>(parsed);
    const int matches = QString::fromLocal8Bit(argv[2]).toInt();
    const int teams = std::max(4, QString::fromLocal8Bit(argv[3]).toInt());
    // The program's own schema, at its own version, then the rows on the same connection.
    tallivo::Database made(location, u"fill"_s);
    if (const QString error = made.open(tallivo::Database::Mode::Keep).error; !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QSqlDatabase db = QSqlDatabase::database(made.connectionName());
    QSqlQuery q(db);
    const auto failed = [&] {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 1;
    };
    if (made.usesSqlite() && !q.exec(u"PRAGMA synchronous=OFF"_s))
        return failed();
    if (!q.exec(u"BEGIN"_s))
        return failed();
    q.prepare(u"INSERT INTO publication (uid, match_no, revision, station, published_at, "
              "warned, body) VALUES (CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS INTEGER), "
              "CAST(? AS TEXT), CAST(? AS BIGINT), CAST(? AS INTEGER), CAST(? AS TEXT))"_s);
    const auto add = [&](const tallivo::Publication &p, int revision) {
        q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
        q.addBindValue(p.matchNo);
        q.addBindValue(revision);
        q.addBindValue(p.station);
        q.addBindValue(p.publishedAt.toMSecsSinceEpoch());
        q.addBindValue(p.warned ? 1 : 0);
        q.addBindValue(
            QString::fromUtf8(QJsonDocument(tallivo::toJson(p)).toJson(QJsonDocument::Compact)));
        return q.exec();
    };
    // The corrections come in a while after their matches, among the later ones.
    for (int m = 1; m <= matches; ++m) {
        if (!add(publication(m, teams, false), 1))
            return failed();
        if (m > 5 && (m - 5) % 10 == 0 && !add(publication(m - 5, teams, true), 2))
            return failed();
    }
    if (!q.exec(u"COMMIT"_s))
        return failed();
    return 0;
}
