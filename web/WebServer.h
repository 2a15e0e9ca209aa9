#pragma once

#include "HttpFront.h"
#include "Listen.h"
#include "Publication.h"
#include "Site.h"

#include <QObject>
#include <QThread>

#include <memory>

class QWebSocket;

namespace tallivo::web {

// The web view: pages, the JSON answers and the live channel, on a thread of its own.
// It learns of publications only through its two slots, which the GUI thread reaches by
// queued signals; it never calls back into the windows.
class WebServer : public QObject
{
    Q_OBJECT

public:
    explicit WebServer(const Limits &limits = {});
    ~WebServer() override;

    // Binds and starts serving; reports through listening() or unavailable().
    void start(const ListenSetting &setting);

public Q_SLOTS:
    void publish(const tallivo::Publication &publication);
    // The kept matches, which the server never holds: pages for /api/matches come from the
    // reader; a results viewer that arrives makes it ask for every kept match once
    // (allMatchesWanted, answered with setAllMatches); then each change goes to the viewers
    // that have the list. A reset makes them all get it again.
    void setMatchPages(tallivo::web::MatchPageReader reader);
    void setAllMatches(const QByteArray &jsonArray);
    void changeMatches(const QList<tallivo::StoredPublication> &latestFirst, bool reset);

Q_SIGNALS:
    void allMatchesWanted();
    void listening(const QString &address); // "127.0.0.1:8731"
    void unavailable(const QString &reason);

private:
    struct Viewer
    {
        QWebSocket *socket;
        bool wantsMatches;
        bool hasMatches = false; // was sent every kept match, so follows the changes
        qint64 allowance = 0;    // backlog allowed on top of the limit while the list goes out
    };

    void addViewer(QWebSocket *socket);
    void removeViewer(QWebSocket *socket);
    void askAllMatches();
    // To each viewer that the test picks, by socket: a viewer may go away while sending.
    template <typename Pick>
    void sendToViewers(const QByteArray &json, Pick pick, bool wholeList = false);
    [[nodiscard]] Viewer *viewerOf(QWebSocket *socket);
    // allowance: what the viewer may have waiting beyond the limit while this goes out.
    void send(QWebSocket *socket, const QByteArray &json, qint64 allowance = 0);

    Limits m_limits;
    std::unique_ptr<Site> m_site;
    std::unique_ptr<HttpFront> m_front;
    QList<Viewer> m_viewers;
    std::optional<Publication> m_latest;
    MatchPageReader m_pages;
    bool m_allAsked = false; // allMatchesWanted sent and not yet answered
};

// Owns the web view's thread and the server on it, from the GUI thread.
class WebHost : public QObject
{
    Q_OBJECT

public:
    explicit WebHost(const Limits &limits = {}, QObject *parent = nullptr);
    ~WebHost() override;

    void start(const ListenSetting &setting);
    // Lives on the web view's thread: connect signals to its slots, never call them.
    [[nodiscard]] WebServer *server() const { return m_server; }

Q_SIGNALS:
    // The same as the server's, delivered on the GUI thread.
    void listening(const QString &address);
    void unavailable(const QString &reason);

private:
    QThread m_thread;
    WebServer *m_server;
};

} // namespace tallivo::web
