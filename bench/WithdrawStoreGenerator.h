/*
 * Builds the store in two steps: Database opens it once so that the schema exists, then a plain
 * QSqlDatabase connection inserts the rows. Each step has a block of its own, so the first
 * connection is gone before the second opens. The result is an empty string on success, otherwise
 * the text of the error that stopped the work.
 */
#pragma once

// A SQLite results store of any size for the withdrawal's benchmark: one revision of every
// match from 1 to matches, written in one transaction straight into the publication table (a
// publish at a time would take hours), with the schema Database makes.

#include "Database.h"
#include "Publication.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

inline QString generateWithdrawStore(const tallivo::StoreLocation &location, int matches)
{
    {
        tallivo::Database db(location, QStringLiteral("schema"));
        if (const QString error = db.open(tallivo::Database::Mode::Keep).error; !error.isEmpty())
            return error;
    }
    QString error;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generator"));
        db.setDatabaseName(location.path);
        if (!db.open())
            return db.lastError().text();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(QStringLiteral(
            "INSERT INTO publication (uid, match_no, revision, station, published_at, warned, "
            "body) VALUES (?, ?, 1, 'bench', ?, 0, ?)"));
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int match = 1; match <= matches && error.isEmpty(); ++match) {
            tallivo::Publication p;
            p.matchNo = QString::number(match);
            p.matchNum = QStringLiteral("Match ") + p.matchNo;
            p.station = QStringLiteral("bench");
            // Times rise with the match number, one millisecond apart: match 5 is published 5 ms
            // after start.
            p.publishedAt = start.addMSecs(match);
            // Four consecutive numbers for each match, so no team plays twice: match 1 has teams 4
            // to 7, match 2 has 8 to 11.
            p.red.teamNo1 = QString::number(4 * match);
            p.red.teamNo2 = QString::number(4 * match + 1);
            p.blue.teamNo1 = QString::number(4 * match + 2);
            p.blue.teamNo2 = QString::number(4 * match + 3);
            p.red.teamNo = p.red.teamNo1 + QStringLiteral(" & ") + p.red.teamNo2;
            p.blue.teamNo = p.blue.teamNo1 + QStringLiteral(" & ") + p.blue.teamNo2;
            p.red.totalPoints = 12;
            p.blue.totalPoints = 3;
            // Values bind by position, in the order of the question marks: uid, match_no,
            // published_at, body. The other columns are constants in the statement.
            q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
            q.addBindValue(p.matchNo);
            q.addBindValue(p.publishedAt.toMSecsSinceEpoch());
            q.addBindValue(QString::fromUtf8(
                QJsonDocument(tallivo::toJson(p)).toJson(QJsonDocument::Compact)));
            if (!q.exec())
                error = q.lastError().text();
        }
        q.finish();
        // After a failed insert COMMIT is skipped, and closing the connection rolls the open
        // transaction back, so no rows are kept.
        if (error.isEmpty() && !q.exec(QStringLiteral("COMMIT")))
            error = q.lastError().text();
        db.close();
    }
    // Must stay outside the block above: Qt wants every QSqlDatabase and QSqlQuery on a connection
    // destroyed before its name is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("generator"));
    return error;
}
