#include "Site.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

struct Route
{
    QLatin1StringView path;
    QLatin1StringView resource;
    QLatin1StringView contentType;
};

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
    if (text.startsWith(u'[')) {
        const qsizetype end = text.indexOf(u']');
        return end < 0 ? QString() : text.mid(1, end - 1);
    }
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? text : text.left(colon);
}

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
    for (const Route &route : Routes) {
        QFile file(u":/web/"_s + route.resource);
        if (file.open(QIODevice::ReadOnly))
            m_assets.insert(
                route.path,
                {QByteArray(route.contentType.data(), route.contentType.size()), file.readAll()});
    }
    m_latest = compact({{"publication"_L1, QJsonValue()}});
    setMatches({});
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
    m_latest = compact({{"publication"_L1, toJson(publication)}});
}

void Site::setMatches(const QList<StoredPublication> &latestFirst)
{
    QJsonArray matches;
    for (const StoredPublication &stored : latestFirst)
        matches.append(toJson(stored));
    m_matches = compact({{"matches"_L1, matches}});
}

bool Site::wantsMatches(const QString &query)
{
    return QUrlQuery(query).queryItemValue(u"feed"_s) == "results"_L1;
}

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
    if (request.method == Request::Method::Other) {
        Reply reply = Reply::text(405, u"Only GET and HEAD are allowed."_s);
        reply.headers.append({"Allow"_ba, "GET, HEAD"_ba});
        return reply;
    }
    if (request.path == "/api/latest"_L1)
        return Reply{200, QByteArray(Json.data(), Json.size()), m_latest, {}};
    if (request.path == "/api/matches"_L1)
        return Reply{200, QByteArray(Json.data(), Json.size()), m_matches, {}};
    if (request.path == "/api/standings"_L1)
        return Reply{200, QByteArray(Json.data(), Json.size()), m_standings, {}};
    if (request.path == "/ws"_L1) {
        Reply reply = Reply::text(426, u"The live channel is a WebSocket."_s);
        reply.headers.append({"Upgrade"_ba, "websocket"_ba});
        return reply;
    }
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
    if (viewers >= maxViewers) {
        Reply reply = Reply::text(
            503, u"Viewer limit reached (%1 viewers); try again later."_s.arg(maxViewers));
        reply.headers.append({"Retry-After"_ba, "5"_ba});
        return reply;
    }
    return std::nullopt;
}

} // namespace tallivo::web
