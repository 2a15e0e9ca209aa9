#pragma once

#include "HttpFront.h"
#include "Publication.h"
#include "SlideSet.h"

#include <QHash>

#include <functional>
#include <limits>
#include <optional>

namespace tallivo::web {

// How a live channel follows the show between matches. A show viewer is sent the steps
// and no publication of its own (the steps carry it); an overlay viewer both.
struct ShowFollower
{
    enum class Feed { None, Show, Overlay };
    Feed feed = Feed::None;
    QString station; // empty: the server's own
};

// A page of the kept matches (the latest revision of each match, newest first), each with
// the store's row id, by which the next page is asked for.
struct MatchPage
{
    QList<std::pair<qint64, StoredPublication>> rows;
};
// Reads limit kept matches below the row id before; nothing when the store has not loaded
// or does not answer in time. Called on the web view's thread, which waits for it.
using MatchPageReader = std::function<std::optional<MatchPage>(qint64 before, int limit)>;

// What the web view serves: a fixed table of pages compiled into the program, and the
// answers made from publications. Nothing here reads a file or acts on a request; the kept
// matches come from the reader it is given.
class Site
{
public:
    // Bound to loopback only: requests must then name a loopback host, so that a page on
    // another site cannot reach the view by pointing its own name at 127.0.0.1.
    explicit Site(bool loopbackOnly);

    void setLatest(const Publication &publication);
    void setMatchPages(MatchPageReader reader) { m_pages = std::move(reader); }
    // The body of /api/schedule.
    void setSchedule(const QByteArray &json) { m_schedule = json; }
    // The body of /api/standings, made where the standings are computed.
    void setStandings(const QByteArray &json);

    // The show's slides, served from these bytes alone by generation and index.
    void setSlides(SlideSetPtr slides) { m_slides = std::move(slides); }

    [[nodiscard]] Reply respond(const Request &request) const;
    // Nothing when the live channel may open; otherwise its refusal.
    [[nodiscard]] std::optional<Reply> admitLiveChannel(const Request &request, int viewers,
                                                        int maxViewers) const;

    // The body of /api/latest, which is also what the live channel sends: {"publication": ...}.
    [[nodiscard]] const QByteArray &latestJson() const { return m_latest; }

    // What the results feed sends: once, the newest kept matches, as many as a screen
    // shows, {"matches": [...], "next": ...} around the store's JSON array, with next the
    // /api/matches address of the older ones (null when there are none); then
    // {"changed": [...]}, the matches whose latest revision is new, newest first, each of
    // which goes to the top of the list.
    static constexpr int FirstMatches = 50;
    [[nodiscard]] static QByteArray firstMatchesMessage(const QByteArray &jsonArray,
                                                        qint64 olderBefore);
    [[nodiscard]] static QByteArray changedMessage(const QList<StoredPublication> &latestFirst);

    // /api/matches: at most this many a page, and this many when not told.
    static constexpr int MostMatches = 1000;
    static constexpr int DefaultMatches = 100;
    // The address of the page of limit matches below the row id before.
    [[nodiscard]] static QString nextMatches(int limit, qint64 before);

    // Whether a live channel asked for the kept matches as well ("/ws?feed=results").
    [[nodiscard]] static bool wantsMatches(const QString &query);
    // Whether a live channel follows the show ("/ws?feed=show", "/ws?feed=overlay"), and
    // which station's ("&station=NAME"; none named: the server's own).
    [[nodiscard]] static ShowFollower showFollower(const QString &query);

private:
    struct Asset
    {
        QByteArray contentType;
        QByteArray body;
    };

    [[nodiscard]] std::optional<Reply> refuseHost(const Request &request) const;
    [[nodiscard]] Reply matches(const Request &request) const;
    [[nodiscard]] Reply slide(QStringView generationAndIndex) const;

    bool m_loopbackOnly;
    QHash<QString, Asset> m_assets;
    QByteArray m_latest;
    MatchPageReader m_pages;
    QByteArray m_schedule = R"({"matches":[],"teams":[]})";
    QByteArray m_standings;
    SlideSetPtr m_slides;
};

} // namespace tallivo::web
