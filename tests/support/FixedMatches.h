#pragma once

// Kept matches for the web view from a fixed list, answered as the results store answers
// them: pages by row id for /api/matches, the newest ones when a results viewer arrives.
// Call on the server's thread.

#include "FindingText.h"
#include "Publication.h"
#include "WebServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

inline void serveMatches(tallivo::web::WebServer *server,
                         const QList<tallivo::StoredPublication> &latestFirst,
                         bool tellViewers = false)
{
    auto list = std::make_shared<const QList<tallivo::StoredPublication>>(latestFirst);
    // The newest has the highest row id.
    server->setMatchPages([list](qint64 before, int limit) {
        tallivo::web::MatchPage page;
        for (qsizetype i = 0; i < list->size() && page.rows.size() < limit; ++i) {
            const qint64 id = list->size() - i;
            if (id < before)
                page.rows.append({id, list->at(i)});
        }
        return std::optional(page);
    });
    QObject::disconnect(server, &tallivo::web::WebServer::firstMatchesWanted, server, nullptr);
    QObject::connect(
        server, &tallivo::web::WebServer::firstMatchesWanted, server,
        [server, list](int count) {
            QJsonArray array;
            for (qsizetype i = 0; i < list->size() && i < count; ++i)
                array.append(tallivo::shownJson(list->at(i)));
            const qint64 olderBefore = list->size() > count ? list->size() - count + 1 : 0;
            server->setFirstMatches(QJsonDocument(array).toJson(QJsonDocument::Compact),
                                    olderBefore);
        },
        Qt::QueuedConnection);
    if (tellViewers)
        server->changeMatches({}, true);
}
