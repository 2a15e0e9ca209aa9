/*
 * Builds plain-text replies and turns a Reply into the status line and header block of an HTTP/1.1
 * answer. replyHead starts from the common headers, drops those the reply sets itself, then adds
 * the type and length taken from the reply's fields. Nothing is kept between calls, and the body
 * is left to Exchange, which writes it after the head.
 */
#include "Answers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols"_ba;
    case 200:
        return "OK"_ba;
    case 400:
        return "Bad Request"_ba;
    case 403:
        return "Forbidden"_ba;
    case 404:
        return "Not Found"_ba;
    case 405:
        return "Method Not Allowed"_ba;
    case 408:
        return "Request Timeout"_ba;
    case 413:
        return "Content Too Large"_ba;
    case 414:
        return "URI Too Long"_ba;
    case 426:
        return "Upgrade Required"_ba;
    case 431:
        return "Request Header Fields Too Large"_ba;
    case 503:
        return "Service Unavailable"_ba;
    default:
        // A status without a case still makes a complete status line, such as 500 with the phrase
        // Error.
        return "Error"_ba;
    }
}

} // namespace

Reply Reply::text(int status, const QString &message)
{
    return Reply{status, "text/plain; charset=utf-8"_ba, message.toUtf8() + '\n', {}};
}

QList<std::pair<QByteArray, QByteArray>> commonHeaders()
{
    // Pages may load scripts, styles and images, and open connections, from their own origin
    // alone. Inline scripts and styles are blocked as well, so a page keeps them in files.
    return {
        {"Content-Security-Policy"_ba,
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"_ba},
        {"X-Content-Type-Options"_ba, "nosniff"_ba},
        {"X-Frame-Options"_ba, "DENY"_ba},
        {"Referrer-Policy"_ba, "no-referrer"_ba},
        {"Cross-Origin-Resource-Policy"_ba, "same-origin"_ba},
        {"Cross-Origin-Opener-Policy"_ba, "same-origin"_ba},
        {"Cache-Control"_ba, "no-store"_ba},
        // One request per connection: a connection never idles between requests, so the
        // request deadline covers its whole life.
        {"Connection"_ba, "close"_ba},
    };
}

} // namespace tallivo::web

namespace tallivo::web::transport {

std::string replyHead(const Reply &reply)
{
    QByteArray head = "HTTP/1.1 "_ba + QByteArray::number(reply.status) + ' ' +
                      reasonPhrase(reply.status) + "\r\n";
    QList<std::pair<QByteArray, QByteArray>> headers = commonHeaders();
    // A reply's own header takes the place of the common one of that name (its caching).
    headers.removeIf([&](const std::pair<QByteArray, QByteArray> &common) {
        return std::any_of(reply.headers.cbegin(), reply.headers.cend(), [&](const auto &own) {
            return own.first.compare(common.first, Qt::CaseInsensitive) == 0;
        });
    });
    if (!reply.contentType.isEmpty())
        headers.append({"Content-Type"_ba, reply.contentType});
    // Counts bytes, not characters: the text of busy() is 32 bytes and its line feed makes 33. A
    // HEAD request gets the same number, because Exchange drops the body without changing the
    // reply given here.
    headers.append({"Content-Length"_ba, QByteArray::number(reply.body.size())});
    headers.append(reply.headers);
    for (const auto &[key, value] : std::as_const(headers))
        head += key + ": " + value + "\r\n";
    head += "\r\n";
    return head.toStdString();
}

Reply busy()
{
    Reply reply = Reply::text(503, u"Too many connections; try again."_s);
    // In seconds.
    reply.headers.append({"Retry-After"_ba, "5"_ba});
    return reply;
}

} // namespace tallivo::web::transport
