/*
 * Decides from the bytes received so far whether a request is incomplete, complete or to be
 * refused, and where its head and body end. checkRequest finds the end of the head, reads the
 * request line and headers, then measures the body by its chunks or its Content-Length. No state
 * is kept between calls: each starts again at the first byte, so it can be repeated on a longer
 * buffer while the verdict is Incomplete. Announced body sizes are held against the limit before
 * the missing bytes are waited for.
 */
#include "RequestCheck.h"

#include <QUrl>

#include <charconv>
#include <limits>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

using Verdict = RequestCheck::Verdict;

RequestCheck refused(int status, const QString &message)
{
    return {Verdict::Refused, {}, Reply::text(status, message)};
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// A whole number of the given base and nothing else; nothing for an empty or foreign text,
// and `overflow` set when the digits are right but the number does not fit.
std::optional<quint64> number(QByteArrayView text, int base, bool *overflow)
{
    *overflow = false;
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value, base);
    // Leftover characters are looked for before overflow, because from_chars consumes every
    // matching digit even when the value does not fit: twenty nines and an "x" are foreign text,
    // not an overflow. Signs and a "0x" prefix fail here as well.
    if (end != text.end())
        return std::nullopt;
    // Held to the signed range, since the callers turn the value into a qsizetype offset.
    if (error == std::errc::result_out_of_range ||
        value > quint64(std::numeric_limits<qint64>::max())) {
        *overflow = true;
        return std::nullopt;
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

int defaultPort(const QString &scheme)
{
    if (scheme == "http"_L1 || scheme == "ws"_L1)
        return 80;
    if (scheme == "https"_L1 || scheme == "wss"_L1)
        return 443;
    // With -1, a target of another scheme can match only if it writes its port out.
    return -1;
}

// An absolute target ("http://host:port/path") names the same host and port as Host.
bool sameHost(QByteArrayView target, QByteArrayView host)
{
    const QUrl url = QUrl::fromEncoded(target.toByteArray(), QUrl::StrictMode);
    // Host carries no scheme, so one is put before it to let QUrl split name and port.
    const QUrl named = QUrl::fromEncoded("http://"_ba + host.toByteArray(), QUrl::StrictMode);
    if (!url.isValid() || !named.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    return url.host().compare(named.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url.scheme())) == named.port(80);
}

// A chunked body from `from`: where it ends, or how it is wrong. Qt HttpServer 6.4 reads an
// unreadable chunk size as the last chunk and serves the request.
RequestCheck chunkedEnd(QByteArrayView bytes, qsizetype from, qsizetype maxBody, RequestHead head)
{
    constexpr qsizetype MaxSizeLine = 1024;
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = bytes.indexOf('\n', at);
        if (lineEnd < 0) {
            // Without this bound, a size line that never ends would stay Incomplete however much
            // arrived.
            if (bytes.size() - at > MaxSizeLine)
                return refused(400, u"A chunk size line is too long."_s);
            return {Verdict::Incomplete, head, {}};
        }
        // Unlike the head, a size line must end in CR LF. The test for an empty line comes before
        // the look at lineEnd - 1, which would otherwise fall before this line.
        if (lineEnd - at > MaxSizeLine || lineEnd == at || bytes.at(lineEnd - 1) != '\r')
            return refused(400, u"A chunk size line is malformed."_s);
        // For "1a;x=y" and CR LF at 0, lineEnd is 7, the line is its first 6 bytes, and cutting
        // the extension leaves "1a", which is 26.
        QByteArrayView line = bytes.sliced(at, lineEnd - 1 - at);
        if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
            line = line.first(semicolon);
        bool overflow = false;
        const std::optional<quint64> size = number(trimmed(line), 16, &overflow);
        if (!size)
            return refused(400, overflow ? u"A chunk size is too large to read."_s
                                         : u"A chunk size is not a hexadecimal number."_s);
        at = lineEnd + 1;
        // The count runs from the body's start, so size lines and line ends use up the limit too.
        // With maxBody 20, a first chunk "10" passes at 4 + 16 = 20, but the closing "0" line then
        // ends at 25 and is refused. The first test keeps the cast in the second within range.
        if (*size > quint64(maxBody) || at - from + qsizetype(*size) > maxBody)
            return refused(413, u"The request's body is too large."_s);
        if (*size == 0) {
            // Trailer lines, if any, then the blank line that ends the body.
            for (;;) {
                const qsizetype end = bytes.indexOf('\n', at);
                if (end < 0) {
                    // An unfinished trailer line is measured by all that has arrived, so it cannot
                    // grow past the limit while waiting for its LF.
                    if (bytes.size() - from > maxBody)
                        return refused(413, u"The request's body is too large."_s);
                    return {Verdict::Incomplete, head, {}};
                }
                const bool blank = end == at || (end == at + 1 && bytes.at(at) == '\r');
                at = end + 1;
                if (at - from > maxBody)
                    return refused(413, u"The request's body is too large."_s);
                if (blank) {
                    head.end = at;
                    return {Verdict::Complete, head, {}};
                }
            }
        }
        // The 2 stands for the CR LF after the data; both bytes must be there before they are
        // compared below.
        if (bytes.size() < at + qsizetype(*size) + 2)
            return {Verdict::Incomplete, head, {}};
        at += qsizetype(*size);
        if (bytes.sliced(at, 2) != "\r\n")
            return refused(400, u"A chunk does not end where its size says."_s);
        at += 2;
    }
}

} // namespace

RequestCheck checkRequest(QByteArrayView bytes, const Limits &limits)
{
    RequestHead head;
    // Skipped bytes still count toward maxRequestBytes. If nothing else has come, start equals the
    // buffer's size and the search below finds no line end.
    while (head.start < bytes.size() && QByteArrayView("\r\n\t\v ").contains(bytes[head.start]))
        ++head.start;
    const qsizetype lineEnd = bytes.indexOf('\n', head.start);
    if (lineEnd < 0) {
        if (bytes.size() >= limits.maxRequestBytes)
            return refused(414, u"Request line too long."_s);
        return {Verdict::Incomplete, head, {}};
    }
    // The headers end at the first empty line; Qt takes a bare LF for CR LF, and so does this.
    qsizetype headEnd = -1;
    // A request without headers has its blank line right here. The searches further down begin
    // past the request line's LF and would miss it.
    if (bytes.sliced(lineEnd + 1).startsWith("\r\n"))
        headEnd = lineEnd + 3;
    else if (bytes.sliced(lineEnd + 1).startsWith("\n"))
        headEnd = lineEnd + 2;
    else {
        // Both forms are searched for and the earlier one wins, since the later one may belong to
        // the body.
        const qsizetype crlf = bytes.indexOf("\n\r\n", lineEnd + 1);
        const qsizetype lf = bytes.indexOf("\n\n", lineEnd + 1);
        if (crlf >= 0 && (lf < 0 || crlf < lf))
            headEnd = crlf + 3;
        else if (lf >= 0)
            headEnd = lf + 2;
    }
    if (headEnd < 0 || headEnd > limits.maxRequestBytes) {
        // A head that is too long is refused even when it is whole; an unfinished one only once
        // the buffer has reached the limit. Where the request line ends decides between 414 and
        // 431.
        if (headEnd >= 0 || bytes.size() >= limits.maxRequestBytes)
            return lineEnd >= limits.maxRequestBytes
                       ? refused(414, u"Request line too long."_s)
                       : refused(431, u"Request headers too large."_s);
        return {Verdict::Incomplete, head, {}};
    }
    // The request ends with its head unless a body is found below.
    head.headEnd = head.end = headEnd;

    const QByteArrayView whole = bytes.first(headEnd);
    // The scan starts at the buffer's first byte, so a bare LF among the skipped blank lines also
    // clears crlfOnly.
    for (qsizetype at = whole.indexOf('\n'); at >= 0; at = whole.indexOf('\n', at + 1))
        if (at == 0 || whole.at(at - 1) != '\r')
            head.crlfOnly = false;

    QByteArrayView requestLine = bytes.sliced(head.start, lineEnd - head.start);
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    QList<QByteArrayView> words;
    // Empty words are dropped, so several spaces count as one: "GET  / HTTP/1.1" still gives three
    // words.
    for (qsizetype at = 0; at < requestLine.size();) {
        const qsizetype space = requestLine.indexOf(' ', at);
        const qsizetype end = space < 0 ? requestLine.size() : space;
        if (end > at)
            words.append(requestLine.sliced(at, end - at));
        at = end + 1;
    }
    if (words.size() >= 3) {
        const QByteArrayView version = words.at(2);
        // The size test comes first and keeps positions 5 and 7 in range. "HTTP/1.1" and
        // "HTTP/2.0" pass, "HTTP/1.0" does not.
        head.http11 = version.size() == 8 && version.startsWith("HTTP/") &&
                      (version.at(5) > '1' || (version.at(5) == '1' && version.at(7) >= '1'));
    }

    int hosts = 0;
    QByteArrayView host;
    QList<QByteArrayView> lengths;
    QList<QByteArray> codings;
    bool transferEncoding = false;
    for (qsizetype at = lineEnd + 1; at < headEnd;) {
        // headEnd lies just past an LF, so this search finds one on every round.
        qsizetype end = bytes.indexOf('\n', at);
        QByteArrayView line = bytes.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        // This turns away a line without a name, a folded line that begins with a blank, and a
        // blank before the colon. colon <= 0 is tested first, so the character before the colon
        // exists.
        if (colon <= 0 || isBlank(line.front()) || isBlank(line.at(colon - 1)))
            return refused(400, u"A header line is malformed."_s);
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (name.compare("host", Qt::CaseInsensitive) == 0) {
            ++hosts;
            host = value;
        } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            lengths.append(value);
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            transferEncoding = true;
            // Repeated Transfer-Encoding lines add to one list in order, so the last entry is the
            // last coding of the whole request.
            for (const QByteArray &coding : value.toByteArray().split(','))
                if (const QByteArray c = coding.trimmed().toLower(); !c.isEmpty())
                    codings.append(c);
        }
    }
    if (hosts > 1)
        return refused(400, u"A request names one Host."_s);
    if (words.size() >= 2) {
        const QByteArrayView target = words.at(1);
        // A path or "*" names no host, and without a Host header there is nothing to compare with.
        if (!target.startsWith('/') && target != "*" && hosts == 1 && !sameHost(target, host))
            return refused(400, u"The request's target names another host than its Host header."_s);
    }

    if (transferEncoding) {
        // The body's length is known only when chunked is its last and only framing.
        if (codings.isEmpty() || codings.last() != "chunked" || codings.count("chunked") != 1)
            return refused(400, u"The request's Transfer-Encoding cannot be read."_s);
        head.hasBody = true;
        return chunkedEnd(bytes, headEnd, limits.maxBodyBytes, head);
    }
    if (!lengths.isEmpty()) {
        bool overflow = false;
        const std::optional<quint64> length = number(lengths.first(), 10, &overflow);
        if (!length)
            return refused(400, overflow ? u"The request's Content-Length is too large to read."_s
                                         : u"The request's Content-Length is not a number."_s);
        // Repeats are compared as text: "5" twice passes, "5" with "05" is refused.
        for (const QByteArrayView other : std::as_const(lengths))
            if (other != lengths.first())
                return refused(400, u"The request gives two Content-Lengths."_s);
        // This also keeps the cast and the sum for head.end in range.
        if (*length > quint64(limits.maxBodyBytes))
            return refused(413, u"The request's body is too large."_s);
        head.hasBody = *length > 0;
        head.end = headEnd + qsizetype(*length);
        // head.end is already set, so an Incomplete verdict tells here how many bytes are needed;
        // for a chunked body it still equals headEnd.
        if (bytes.size() < head.end)
            return {Verdict::Incomplete, head, {}};
    }
    // Bytes beyond head.end have no part in the verdict.
    return {Verdict::Complete, head, {}};
}

} // namespace tallivo::web
