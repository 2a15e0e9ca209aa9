#pragma once

#include "FrameGuard.h"
#include "HttpFront.h"
#include "RequestCheck.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace tallivo::web {

class ConnectionGate;

// One visitor's connection from acceptance until it is closed, whoever reads it meanwhile:
// the gate, then Qt HttpServer, then Qt's WebSocket handshake and the live channel. Being
// the socket under all of them, it is where every stage has a deadline and where what
// waits to be written is bounded, whatever wrote it.
class Connection final : public QTcpSocket
{
public:
    enum class Stage {
        Reading,   // its request is arriving
        Refusing,  // over the cap: read its request, then tell it 503
        Parsing,   // handed to Qt HttpServer, whole
        Upgrading, // handed to Qt's WebSocket handshake
        Live,      // a live channel
        Answered,  // its one answer written; closing
    };
    enum class Pool { None, Http, Refusal, Channel };

    explicit Connection(ConnectionGate *gate);
    ~Connection() override;

    [[nodiscard]] Stage stage() const { return m_stage; }
    [[nodiscard]] const RequestHead &head() const { return m_head; }

    // Writes the one answer this connection gets, then closes it.
    void answer(const Reply &reply, bool headOnly = false);
    // Accepted as a live channel: counted against the viewer cap from now on.
    void beginUpgrade();
    // A message for the live channel, already framed; shared, not copied, when large.
    // allowance: what may wait beyond the backlog bound until this frame has gone out.
    void sendFrame(const QByteArray &frame, qint64 allowance = 0);
    // Called once Qt WebSockets reads this connection's frames.
    void watchFrameReading();

    void disconnectFromHost() override;
    void close() override;

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    friend class ConnectionGate;

    void setPool(Pool pool);
    void expire();
    void inspectRequest();
    void becomeLive();
    void guardFrames();
    void countConsumed();
    void endChannel(quint16 code, QByteArrayView reason);
    void dropLater();
    [[nodiscard]] bool takePong();

    QPointer<ConnectionGate> m_gate;
    Stage m_stage = Stage::Reading;
    Pool m_pool = Pool::None;
    bool m_channel = false;
    bool m_draining = false;
    bool m_ownWrite = false;
    bool m_ending = false;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    qint64 m_allowance = 0; // beyond the backlog bound, while a whole list goes out
    RequestHead m_head;
    QMetaObject::Connection m_reading;

    // The live channel's incoming frames, checked before Qt WebSockets reads them: the
    // bytes already checked are those Qt left unread last time.
    FrameGuard m_frames;
    qint64 m_unreadByQt = 0;
    // Pongs: a bucket of answers, refilled over time.
    double m_pongs = 0;
    QElapsedTimer m_pongClock;
    int m_unanswered = 0;
    bool m_skipPongBody = false;
};

// Accepts connections and holds each until its request has arrived whole and within the
// limits; only then does Qt HttpServer get it. Past the cap a connection is told 503 once
// its request is read; past that the rest wait in the listen queue.
class ConnectionGate final : public QTcpServer
{
public:
    explicit ConnectionGate(const Limits &limits, QObject *parent = nullptr);
    ~ConnectionGate() override;

    [[nodiscard]] const Limits &limits() const { return m_limits; }
    // Live channels open, and those whose handshake is under way.
    [[nodiscard]] int channelsOpen() const { return m_channels; }
    // The connection whose 101 was just written, for the live channel Qt makes of it.
    [[nodiscard]] Connection *takeUpgraded();
    // Runs once, before the first complete request is handed over: what parses requests
    // need not exist until somebody sends one.
    void setBeforeFirstHandOver(std::function<void()> make) { m_beforeHandOver = std::move(make); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class Connection;

    void admit(Connection *connection);
    [[nodiscard]] bool hasRoom() const;
    [[nodiscard]] int *counter(Connection::Pool pool);
    void pause();
    // Accepts again once a place is free, when the current event is done with.
    void scheduleResume();
    void resume();
    // Gives up the connection's place in its pool and among the channels; once only.
    void release(Connection *connection);
    void forget(Connection *connection);
    void sweep();

    Limits m_limits;
    int m_maxRefusals;
    QSet<Connection *> m_all;
    QPointer<Connection> m_upgraded;
    int m_http = 0;
    int m_refusals = 0;
    int m_channels = 0;
    bool m_paused = false;
    bool m_resuming = false;
    QTimer m_sweep;
    std::function<void()> m_beforeHandOver;
};

} // namespace tallivo::web
