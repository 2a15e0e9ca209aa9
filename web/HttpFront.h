#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace tallivo::web {

// How much any one visitor may take.
struct Limits
{
    qsizetype maxRequestBytes = 16 * 1024;           // request line and headers together
    int maxConnections = 2048;                       // HTTP requests in progress at once
    int maxViewers = 1500;                           // open live channels
    std::chrono::milliseconds requestTimeout{10000}; // to send a whole request
    qint64 maxViewerBacklog = 1024 * 1024; // bytes waiting for a viewer that does not read
};

// A request as the site sees it, once Qt HttpServer has parsed it.
struct Request
{
    enum class Method { Get, Head, Other };
    Method method = Method::Get;
    QString path;  // percent-encoded, exactly as sent
    QString query; // percent-encoded, without "?"
    QByteArray host;
    QByteArray origin;
    bool webSocket = false; // asks to become a live channel
};

struct Reply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // A short plain-text answer, for refusals.
    [[nodiscard]] static Reply text(int status, const QString &message);
};

// The headers every answer carries, refusals included: nothing served may run a script
// from elsewhere, be framed, be sniffed into another type, or be kept in a cache.
[[nodiscard]] QList<std::pair<QByteArray, QByteArray>> commonHeaders();

// The HTTP side of the web view: Qt HttpServer, with what its 6.4 technology preview does
// not do itself put in front of it at the socket level (request size and time limits, a
// cap on connections, one request per connection, an answer to requests it cannot parse).
// Every use of that module's API is in this class's source file.
class HttpFront : public QObject
{
    Q_OBJECT

public:
    using Responder = std::function<Reply(const Request &)>;
    // Nothing lets the live channel open; a reply refuses it.
    using UpgradeGuard = std::function<std::optional<Reply>(const Request &)>;

    HttpFront(const Limits &limits, Responder respond, UpgradeGuard admit,
              QObject *parent = nullptr);
    ~HttpFront() override;

    // False with the reason when the address cannot be bound.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    [[nodiscard]] quint16 port() const;

Q_SIGNALS:
    // A live channel completed its handshake; the receiver owns it.
    void viewerArrived(QWebSocket *socket);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tallivo::web
