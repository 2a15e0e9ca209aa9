#pragma once

#include "HttpFront.h"
#include "Publication.h"

#include <QHash>

namespace tallivo::web {

// What the web view serves: a fixed table of pages compiled into the program, and the two
// answers made from publications. Nothing here reads a file or acts on a request.
class Site
{
public:
    // Bound to loopback only: requests must then name a loopback host, so that a page on
    // another site cannot reach the view by pointing its own name at 127.0.0.1.
    explicit Site(bool loopbackOnly);

    void setLatest(const Publication &publication);
    void setMatches(const QList<StoredPublication> &latestFirst);
    // The body of /api/standings, made where the standings are computed.
    void setStandings(const QByteArray &json);

    [[nodiscard]] Reply respond(const Request &request) const;
    // Nothing when the live channel may open; otherwise its refusal.
    [[nodiscard]] std::optional<Reply> admitLiveChannel(const Request &request, int viewers,
                                                        int maxViewers) const;

    // The bodies of /api/latest and /api/matches, which are also what the live channel
    // sends: {"publication": ...} and {"matches": [...]}.
    [[nodiscard]] const QByteArray &latestJson() const { return m_latest; }
    [[nodiscard]] const QByteArray &matchesJson() const { return m_matches; }

    // Whether a live channel asked for the kept matches as well ("/ws?feed=results").
    [[nodiscard]] static bool wantsMatches(const QString &query);

private:
    struct Asset
    {
        QByteArray contentType;
        QByteArray body;
    };

    [[nodiscard]] std::optional<Reply> refuseHost(const Request &request) const;

    bool m_loopbackOnly;
    QHash<QString, Asset> m_assets;
    QByteArray m_latest;
    QByteArray m_matches;
    QByteArray m_standings;
};

} // namespace tallivo::web
