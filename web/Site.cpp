/*
 * Answers the web view's requests from memory: the constructor loads the pages, and the setters
 * replace the ready-made JSON bodies and the slide set. respond() checks the Host header, then the
 * method, then the path; of its answers only /api/matches calls out, through the reader given to
 * setMatchPages(). admitLiveChannel() makes the same host check before a WebSocket may open, and
 * the static functions build that channel's messages or read its query. Nothing here locks, so a
 * setter must not run while a request is being answered.
 */
#include "Site.h"

#include "FindingText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <charconv>
#include <utility>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

// One row of the table below: the exact request path, the file's name under :/web/ and the type it
// is sent with.
struct Route
{
    QLatin1StringView path;
    QLatin1StringView resource;
    QLatin1StringView contentType;
};

// Also decides which assets are searched for the breakdown mark: the constructor compares a
// route's type with this one.
constexpr QLatin1StringView Html = "text/html; charset=utf-8"_L1;
constexpr QLatin1StringView Css = "text/css; charset=utf-8"_L1;
constexpr QLatin1StringView Js = "text/javascript; charset=utf-8"_L1;
constexpr QLatin1StringView Gif = "image/gif"_L1;
constexpr QLatin1StringView Json = "application/json; charset=utf-8"_L1;

// Every path the view answers with a page or a part of one; anything else is not found.
constexpr Route Routes[] = {
    {"/"_L1, "index.html"_L1, Html},
    {"/overlay"_L1, "overlay.html"_L1, Html},
    {"/results"_L1, "results.html"_L1, Html},
    {"/standings"_L1, "standings.html"_L1, Html},
    {"/show"_L1, "show.html"_L1, Html},
    {"/assets/show.css"_L1, "show.css"_L1, Css},
    {"/assets/show.js"_L1, "show.js"_L1, Js},
    {"/assets/breakdown.js"_L1, "breakdown.js"_L1, Js},
    {"/assets/standings.css"_L1, "standings.css"_L1, Css},
    {"/assets/standings.js"_L1, "standings.js"_L1, Js},
    {"/assets/audience.css"_L1, "audience.css"_L1, Css},
    {"/assets/overlay.css"_L1, "overlay.css"_L1, Css},
    {"/assets/results.css"_L1, "results.css"_L1, Css},
    {"/assets/live.js"_L1, "live.js"_L1, Js},
    {"/assets/audience.js"_L1, "audience.js"_L1, Js},
    {"/assets/overlay.js"_L1, "overlay.js"_L1, Js},
    {"/assets/results.js"_L1, "results.js"_L1, Js},
    {"/assets/redball.gif"_L1, "redball.gif"_L1, Gif},
    {"/assets/yellowball.gif"_L1, "yellowball.gif"_L1, Gif},
    {"/assets/icon.svg"_L1, "tallivo.svg"_L1, "image/svg+xml"_L1},
};

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The host part of a Host header: "[::1]:8731" gives "::1", "localhost:8731" "localhost".
QString hostPart(const QByteArray &host)
{
    const QString text = QString::fromLatin1(host).trimmed();
    // The brackets keep the colons of an IPv6 address apart from the one before the port. An
    // unclosed bracket gives an empty host, which isLoopbackName() does not accept.
    if (text.startsWith(u'[')) {
        const qsizetype end = text.indexOf(u']');
        return end < 0 ? QString() : text.mid(1, end - 1);
    }
    // Cut at the first colon, so an IPv6 address sent without brackets, such as "::1", comes out
    // empty.
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? text : text.left(colon);
}

// A number as it is written once: digits only, no sign, no blank, no leading zero, nothing
// that overflows. Nothing otherwise.
std::optional<quint64> canonicalNumber(QStringView text)
{
    // The largest quint64, 18446744073709551615, has 20 digits, so nothing longer can fit, and the
    // limit also keeps the loop within the buffer. "0" passes, "07" does not.
    if (text.isEmpty() || text.size() > 20 || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    char digits[20];
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the narrowing to char, which could otherwise turn a character outside
        // ASCII into a digit.
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
        digits[i] = char(text.at(i).unicode());
    }
    quint64 value = 0;
    const char *end = digits + text.size();
    // Twenty digits can still be too many: 99999999999999999999 passes the length test and is
    // refused here as out of range.
    const auto [at, error] = std::from_chars(digits, end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// A resource that cannot be opened gives an empty array, the same as an empty file.
QByteArray resource(QLatin1StringView name)
{
    QFile file(u":/web/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The audience view's breakdown is written once (breakdown.html) and set into each page that
// shows it, in place of the line that marks it and at that line's indent, so that the show's
// result step cannot drift from the audience view.
QByteArray withBreakdown(QByteArray page, const QByteArray &breakdown)
{
    // The newline belongs to the mark, so the whole line is replaced and no blank one stays
    // behind.
    static constexpr QByteArrayView Mark = "<!--#breakdown-->\n";
    const qsizetype at = page.indexOf(Mark);
    if (at < 0)
        return page;
    // When the mark is on the first line lastIndexOf() gives -1, and adding 1 makes the line start
    // at 0.
    const qsizetype lineStart = page.lastIndexOf('\n', at) + 1;
    const QByteArray indent = page.mid(lineStart, at - lineStart);
    QByteArray indented;
    // The first line gets no indent because the page keeps what stood before the mark. With four
    // spaces there, "<a>\n<b>\n" becomes "<a>\n    <b>\n", and both lines end up four spaces in.
    // Empty lines are dropped, among them the piece that split() yields after the last newline.
    for (const QByteArray &line : breakdown.split('\n'))
        if (!line.isEmpty())
            indented += (indented.isEmpty() ? QByteArray() : indent) + line + '\n';
    return page.replace(at, Mark.size(), indented);
}

// setAddress() only parses a literal address and looks nothing up, so every name other than
// localhost fails, whatever it resolves to.
bool isLoopbackName(const QString &host)
{
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

Site::Site(bool loopbackOnly) : m_loopbackOnly(loopbackOnly)
{
    const QByteArray breakdown = resource("breakdown.html"_L1);
    for (const Route &route : Routes) {
        QFile file(u":/web/"_s + route.resource);
        // A page that cannot be opened is left out of the table, so its path answers 404 and the
        // others still work.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray body = file.readAll();
        if (route.contentType == Html)
            body = withBreakdown(std::move(body), breakdown);
        m_assets.insert(route.path,
                        {QByteArray(route.contentType.data(), route.contentType.size()), body});
    }
    // A default QJsonValue is null, so until setLatest() is called the body is
    // {"publication":null}.
    m_latest = compact({{"publication"_L1, QJsonValue()}});
    // Empty input selects the body with no rows, so /api/standings has valid JSON from the start.
    setStandings({});
}

void Site::setStandings(const QByteArray &json)
{
    // Until the first standings arrive: none, in the same shape.
    m_standings = json.isEmpty() ? compact({{"rows"_L1, QJsonArray()},
                                            {"notCounted"_L1, QJsonArray()},
                                            {"lastChange"_L1, QJsonValue()}})
                                 : json;
}

void Site::setLatest(const Publication &publication)
{
    // Serialised once here; /api/latest and latestJson() then hand out the same bytes.
    m_latest = compact({{"publication"_L1, shownJson(publication)}});
}

// The array is inserted as it stands, so it must already be valid JSON. An olderBefore of 57 gives
// "next":"/api/matches?limit=100&before=57", and 0 or less gives "next":null. The address asks for
// DefaultMatches rows, however many the array holds.
QByteArray Site::firstMatchesMessage(const QByteArray &jsonArray, qint64 olderBefore)
{
    // The address is digits and plain ASCII: nothing in it needs escaping.
    const QByteArray next = olderBefore > 0
                                ? '"' + nextMatches(DefaultMatches, olderBefore).toLatin1() + '"'
                                : "null"_ba;
    return "{\"matches\":"_ba + jsonArray + ",\"next\":"_ba + next + '}';
}

QString Site::nextMatches(int limit, qint64 before)
{
    return u"/api/matches?limit=%1&before=%2"_s.arg(QString::number(limit),
                                                    QString::number(before));
}

// The order of the list is kept in the array, so the caller must pass the newest first.
QByteArray Site::changedMessage(const QList<StoredPublication> &latestFirst)
{
    QJsonArray changed;
    for (const StoredPublication &stored : latestFirst)
        changed.append(shownJson(stored));
    return compact({{"changed"_L1, changed}});
}

// Checks both parameters before the reader is called, since that call makes this thread wait. A
// parameter that is present but malformed is answered with 400, never replaced by its default.
Reply Site::matches(const Request &request) const
{
    const QUrlQuery query(request.query);
    // A count or a row id: digits only, no sign, nothing that overflows.
    const auto number = [&](const QString &name, qint64 lowest, qint64 highest,
                            std::optional<qint64> &value) {
        const QStringList given = query.allQueryItemValues(name, QUrl::FullyDecoded);
        // Absent is not an error: value stays unset, and value_or() below supplies the default.
        if (given.isEmpty())
            return true;
        // Given twice is ambiguous, whichever a reader would take.
        const QString text = given.size() == 1 ? given.first() : QString();
        // The digits are checked by hand because toLongLong() would also take a sign or
        // surrounding blanks.
        bool ok = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                                 [](QChar c) { return c >= u'0' && c <= u'9'; });
        // toLongLong() clears ok when the number overflows, so the range test below never sees a
        // wrong value.
        const qint64 n = ok ? text.toLongLong(&ok) : 0;
        if (!ok || n < lowest || n > highest)
            return false;
        value = n;
        return true;
    };
    std::optional<qint64> limit;
    std::optional<qint64> before;
    if (!number(u"limit"_s, 1, MostMatches, limit))
        return Reply::text(400, u"limit must be a whole number from 1 to %1."_s.arg(MostMatches));
    if (!number(u"before"_s, 1, std::numeric_limits<qint64>::max(), before))
        return Reply::text(400, u"before must be the value given in \"next\"."_s);
    // number() has already held limit to MostMatches, so neither the cast nor count + 1 can
    // overflow an int.
    const int count = int(limit.value_or(DefaultMatches));
    // One more than asked tells whether there is a next page.
    const std::optional<MatchPage> page =
        m_pages ? m_pages(before.value_or(std::numeric_limits<qint64>::max()), count + 1)
                : std::nullopt;
    // Having no reader set and a reader that returns nothing end in the same 503.
    if (!page) {
        Reply reply = Reply::text(503, u"The kept matches are not available yet; try again."_s);
        reply.headers.append({"Retry-After"_ba, "5"_ba});
        return reply;
    }
    QJsonArray rows;
    for (qsizetype i = 0; i < page->rows.size() && i < count; ++i)
        rows.append(shownJson(page->rows.at(i).second));
    QJsonValue next;
    // The last row shown, not the extra one, gives the address, because the reader returns rows
    // below that id. With limit=2 the reader is asked for 3; if it gives ids 9, 7 and 4, the page
    // shows 9 and 7, next says before=7, and the following page starts at 4. With no extra row
    // next stays null.
    if (page->rows.size() > count)
        next = nextMatches(count, page->rows.at(count - 1).first);
    return Reply{200,
                 QByteArray(Json.data(), Json.size()),
                 compact({{"matches"_L1, rows}, {"next"_L1, next}}),
                 {}};
}

Reply Site::slide(QStringView generationAndIndex) const
{
    // Split at the first slash: "7/2" is generation 7, index 2. In "7/2/1" the index would be
    // "2/1", which canonicalNumber() refuses, as it does "02", so each slide has one address.
    const qsizetype slash = generationAndIndex.indexOf(u'/');
    const std::optional<quint64> generation =
        slash < 0 ? std::nullopt : canonicalNumber(generationAndIndex.first(slash));
    const std::optional<quint64> index =
        slash < 0 ? std::nullopt : canonicalNumber(generationAndIndex.sliced(slash + 1));
    // A slide of a set read before is gone, never the slide now at that place.
    if (!generation || !index || !m_slides || *generation != m_slides->generation ||
        *index >= quint64(m_slides->slides.size()))
        return Reply::text(404, u"Not found."_s);
    // The index is below the size of the list here, so the conversion to qsizetype keeps its
    // value.
    const Slide &slide = m_slides->slides.at(qsizetype(*index));
    // An address names one picture for good (the generations start from the clock), so a
    // screen keeps it rather than asking again at every turn of the show.
    return Reply{
        200, slide.mimeType, slide.bytes, {{"Cache-Control"_ba, "max-age=31536000, immutable"_ba}}};
}

bool Site::wantsMatches(const QString &query)
{
    return QUrlQuery(query).queryItemValue(u"feed"_s) == "results"_L1;
}

// The station is read only for the two show feeds; with any other feed, or none, the default
// follower is returned. "feed=show&station=Hall%202" gives the station "Hall 2".
ShowFollower Site::showFollower(const QString &query)
{
    const QUrlQuery items(query);
    const QString feed = items.queryItemValue(u"feed"_s);
    ShowFollower follower;
    if (feed == "show"_L1)
        follower.feed = ShowFollower::Feed::Show;
    else if (feed == "overlay"_L1)
        follower.feed = ShowFollower::Feed::Overlay;
    else
        return follower;
    follower.station = items.queryItemValue(u"station"_s, QUrl::FullyDecoded).trimmed();
    return follower;
}

// Runs first in both respond() and admitLiveChannel(), so neither pages nor the live channel can
// be had under a refused name.
std::optional<Reply> Site::refuseHost(const Request &request) const
{
    if (request.host.isEmpty())
        return Reply::text(400, u"A Host header is required."_s);
    if (m_loopbackOnly && !isLoopbackName(hostPart(request.host)))
        return Reply::text(403, u"This view answers only to localhost and loopback addresses."_s);
    return std::nullopt;
}

Reply Site::respond(const Request &request) const
{
    if (auto refusal = refuseHost(request))
        return *refusal;
    // HEAD goes on as GET does and gets the same Reply, body included; leaving the body out is up
    // to whoever writes the answer.
    if (request.method == Request::Method::Other) {
        Reply reply = Reply::text(405, u"Only GET and HEAD are allowed."_s);
        reply.headers.append({"Allow"_ba, "GET, HEAD"_ba});
        return reply;
    }
    // Paths are compared exactly as sent, still percent-encoded, so "/api/latest/" or an encoded
    // letter does not match.
    if (request.path == "/api/latest"_L1)
        return Reply{200, QByteArray(Json.data(), Json.size()), m_latest, {}};
    if (request.path == "/api/matches"_L1)
        return matches(request);
    if (request.path == "/api/schedule"_L1)
        return Reply{200, QByteArray(Json.data(), Json.size()), m_schedule, {}};
    if (request.path == "/api/standings"_L1)
        return Reply{200, QByteArray(Json.data(), Json.size()), m_standings, {}};
    // Only a request that came here instead of through admitLiveChannel() sees this; a 426 has to
    // name the protocol wanted in Upgrade.
    if (request.path == "/ws"_L1) {
        Reply reply = Reply::text(426, u"The live channel is a WebSocket."_s);
        reply.headers.append({"Upgrade"_ba, "websocket"_ba});
        return reply;
    }
    // The show's slides, from memory only: nothing in a request names a file.
    if (constexpr QLatin1StringView slides = "/show/slides/"_L1; request.path.startsWith(slides))
        return slide(QStringView(request.path).sliced(slides.size()));
    const auto asset = m_assets.constFind(request.path);
    if (asset == m_assets.cend())
        return Reply::text(404, u"Not found."_s);
    return Reply{200, asset->contentType, asset->body, {}};
}

std::optional<Reply> Site::admitLiveChannel(const Request &request, int viewers,
                                            int maxViewers) const
{
    if (auto refusal = refuseHost(request))
        return refusal;
    if (request.method != Request::Method::Get)
        return Reply::text(405, u"The live channel opens with GET."_s);
    if (request.path != "/ws"_L1)
        return Reply::text(404, u"Not found."_s);
    // A page of another site may open a WebSocket to any address; only our own pages, or
    // programs that send no Origin, may listen in.
    if (!request.origin.isEmpty() &&
        request.origin.compare("http://"_ba + request.host, Qt::CaseInsensitive) != 0)
        return Reply::text(403, u"The live channel is for this view's own pages."_s);
    // With maxViewers at 1500 a count of 1499 still admits, and 1500 is refused.
    if (viewers >= maxViewers) {
        Reply reply = Reply::text(
            503, u"Viewer limit reached (%1 viewers); try again later."_s.arg(maxViewers));
        reply.headers.append({"Retry-After"_ba, "5"_ba});
        return reply;
    }
    return std::nullopt;
}

} // namespace tallivo::web
