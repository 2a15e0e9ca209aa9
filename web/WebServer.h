#pragma once

#include "HttpFront.h"
#include "Listen.h"
#include "Publication.h"

#include <QObject>
#include <QThread>

#include <memory>

class QWebSocket;

namespace tallivo::web {

class Site;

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
    void setKeptMatches(const QList<tallivo::StoredPublication> &latestFirst);
    void setStandings(const QByteArray &json);

Q_SIGNALS:
    void listening(const QString &address); // "127.0.0.1:8731"
    void unavailable(const QString &reason);

private:
    struct Viewer
    {
        QWebSocket *socket;
        bool wantsMatches;
    };

    void addViewer(QWebSocket *socket);
    void removeViewer(QWebSocket *socket);
    void send(QWebSocket *socket, const QString &json);

    Limits m_limits;
    std::unique_ptr<Site> m_site;
    std::unique_ptr<HttpFront> m_front;
    QList<Viewer> m_viewers;
    std::optional<Publication> m_latest;
    QList<StoredPublication> m_matches;
    QByteArray m_standings;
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
