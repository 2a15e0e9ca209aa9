#pragma once

#include "HttpFront.h"

#include <QByteArrayView>

namespace tallivo::web {

// What a request's first bytes say about it, before Qt HttpServer parses them.
struct RequestHead
{
    qsizetype start = 0;   // blank lines before the request line, which Qt skips
    qsizetype headEnd = 0; // just past the blank line that ends the headers
    qsizetype end = 0;     // just past the body
    bool http11 = false;   // HTTP/1.1 or later
    bool crlfOnly = true;  // every line ends in CR LF
    bool hasBody = false;
};

struct RequestCheck
{
    enum class Verdict { Incomplete, Complete, Refused };
    Verdict verdict = Verdict::Incomplete;
    RequestHead head;
    Reply refusal;
};

// Whether `bytes` hold a whole request that Qt HttpServer may be given: its head within
// the size limit and free of what Qt 6.4 would take wrongly (two Host headers, a
// Content-Length or chunk size it cannot read, an absolute target naming another host than
// Host), and its body, if any, whole and within its limit. Nothing is judged that Qt
// refuses by itself; what is refused here gets 400, 413, 414 or 431.
[[nodiscard]] RequestCheck checkRequest(QByteArrayView bytes, const Limits &limits);

} // namespace tallivo::web
