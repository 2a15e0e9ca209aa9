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

namespace tallivo::web {

class LiveChannel;

// How much any one visitor may take.
struct Limits
{
    qsizetype maxRequestBytes = 16 * 1024; // request line and headers together
    qsizetype maxBodyBytes = 16 * 1024;    // a request's body, which the view never reads
    int maxConnections = 2048;             // HTTP connections open at once
    int maxViewers = 1500;                 // live channels, handshakes in progress included
    // To send a whole request, and again to take its answer or a live channel's goodbye.
    std::chrono::milliseconds requestTimeout{10000};
    // An answer larger than the deadline's worth at this rate (a slide of megabytes to a
    // screen on a slow network) has as long as the rate allows, while no part of it waits
    // longer than requestTimeout to be taken.
    qint64 minAnswerRate = 64 * 1024;      // bytes a second
    qint64 maxViewerBacklog = 1024 * 1024; // bytes waiting for a viewer that does not read
};

// A request as the site sees it, once the transport has read it.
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

// The headers every answer carries, refusals and the live channel's handshake included:
// nothing served may run a script from elsewhere, be framed, be sniffed into another type,
// or be kept in a cache.
[[nodiscard]] QList<std::pair<QByteArray, QByteArray>> commonHeaders();

// The HTTP side of the web view, on Boost.Beast (transport/): it accepts and caps the
// connections, reads each one's request within the limits and deadlines, writes the answer
// the responder makes, and opens the live channels the guard admits.
class HttpFront : public QObject
{
    Q_OBJECT

public:
    using Responder = std::function<Reply(const Request &)>;
    // Nothing lets the live channel open; a reply refuses it. `channelsOpen` counts the
    // channels open and those whose handshake is under way.
    using UpgradeGuard = std::function<std::optional<Reply>(const Request &, int channelsOpen)>;

    HttpFront(const Limits &limits, Responder respond, UpgradeGuard admit,
              QObject *parent = nullptr);
    ~HttpFront() override;

    // False with the reason when the address cannot be bound.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    [[nodiscard]] quint16 port() const;

Q_SIGNALS:
    // A live channel completed its handshake; the receiver owns it.
    void viewerArrived(tallivo::web::LiveChannel *channel);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tallivo::web
