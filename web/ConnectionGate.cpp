#include "ConnectionGate.h"

#include "ReplyWriter.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

// Pings answered at once, then each second: a page sends none, and a program that checks
// its channel needs a few. Past that many unanswered the viewer is taken for a flood.
constexpr double PongBurst = 16;
constexpr double PongsPerSecond = 8;
constexpr int MaxUnansweredPings = 256;

constexpr uchar PongHeader = 0x8a; // final frame, pong

QByteArray closeFrame(quint16 code, QByteArrayView reason)
{
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(code, payload.data());
    payload += reason.first(std::min<qsizetype>(reason.size(), 123));
    return QByteArray(1, char(0x88)) + char(payload.size()) + payload;
}

Reply busy()
{
    Reply reply = Reply::text(503, u"Too many connections; try again."_s);
    reply.headers.append({"Retry-After"_ba, "5"_ba});
    return reply;
}

} // namespace

Connection::Connection(ConnectionGate *gate) : QTcpSocket(gate), m_gate(gate) {}

Connection::~Connection()
{
    if (m_gate)
        m_gate->forget(this);
}

void Connection::setPool(Pool pool)
{
    if (m_gate) {
        if (int *count = m_gate->counter(m_pool)) {
            --*count;
            m_gate->scheduleResume();
        }
        if (int *count = m_gate->counter(pool))
            ++*count;
    }
    m_pool = pool;
}

void Connection::answer(const Reply &reply, bool headOnly)
{
    if (m_stage == Stage::Answered || !isWritable())
        return;
    disconnect(m_reading);
    m_stage = Stage::Answered;
    m_ownWrite = true;
    writeReply(*this, reply, headOnly);
    m_ownWrite = false;
    disconnectFromHost();
}

void Connection::beginUpgrade()
{
    m_stage = Stage::Upgrading;
    if (!m_channel && m_gate)
        ++m_gate->m_channels;
    m_channel = true;
}

void Connection::disconnectFromHost()
{
    // Qt HttpServer 6.4 closes a connection whose request it cannot parse without a word,
    // and Qt WebSockets one whose handshake it refuses: the visitor hears why first.
    if (m_stage == Stage::Parsing && isWritable())
        return answer(Reply::text(400, u"Malformed request."_s));
    if (m_stage == Stage::Upgrading && isWritable())
        return answer(Reply::text(400, u"The live channel's handshake was refused."_s));
    // What is still to be written must be taken within the deadline too.
    if (!m_draining && state() != UnconnectedState) {
        m_draining = true;
        m_deadline =
            QDeadlineTimer(m_gate ? m_gate->m_limits.requestTimeout : std::chrono::milliseconds(0));
    }
    QTcpSocket::disconnectFromHost();
    // Its place is free the moment it is closed, not when the object is deleted later: a
    // viewer that leaves and one that arrives may be read in the same turn of the event
    // loop, before any deferred deletion. Every way to closed passes here (abort and close
    // too), which a signal would not guarantee: Qt HttpServer drops every connection to the
    // socket when it hands it to the WebSocket handshake.
    if (state() == UnconnectedState && m_gate)
        m_gate->release(this);
}

void Connection::close()
{
    if (m_stage == Stage::Upgrading && isWritable())
        answer(Reply::text(400, u"The live channel's handshake was refused."_s));
    QTcpSocket::close();
}

qint64 Connection::writeData(const char *data, qint64 size)
{
    if (m_ownWrite)
        return QTcpSocket::writeData(data, size);
    const QByteArrayView bytes(data, size);
    switch (m_stage) {
    case Stage::Upgrading: {
        // Qt WebSockets writes its answer to the handshake whole, through here.
        const bool switching = bytes.startsWith("HTTP/1.1 101");
        const QByteArray answer = withCommonHeaders(bytes);
        if (switching)
            becomeLive();
        else
            m_stage = Stage::Answered;
        m_ownWrite = true;
        const qint64 written = QTcpSocket::writeData(answer.constData(), answer.size());
        m_ownWrite = false;
        return written < 0 ? written : size;
    }
    case Stage::Live:
        if (m_ending)
            return size;
        if (m_skipPongBody) {
            m_skipPongBody = false;
            return size;
        }
        // Qt WebSockets answers every ping, header and payload apart.
        if (size == 2 && uchar(data[0]) == PongHeader && !takePong()) {
            m_skipPongBody = (uchar(data[1]) & 0x7f) > 0;
            if (++m_unanswered == MaxUnansweredPings + 1)
                QMetaObject::invokeMethod(
                    this, [this] { endChannel(1008, "Too many pings."); }, Qt::QueuedConnection);
            return size;
        }
        if (m_gate && bytesToWrite() > m_gate->m_limits.maxViewerBacklog + m_allowance) {
            dropLater();
            return size;
        }
        return QTcpSocket::writeData(data, size);
    case Stage::Answered:
        return size; // one answer per connection, and nothing after it
    default:
        return QTcpSocket::writeData(data, size);
    }
}

bool Connection::takePong()
{
    m_pongs = std::min(PongBurst, m_pongs + PongsPerSecond * double(m_pongClock.restart()) / 1000);
    if (m_pongs < 1)
        return false;
    m_pongs -= 1;
    return true;
}

void Connection::sendFrame(const QByteArray &frame, qint64 allowance)
{
    if (m_stage != Stage::Live || m_ending || state() != ConnectedState || !m_gate)
        return;
    // A viewer that stopped reading would make this process hold everything sent to it;
    // a whole list it was sent is allowed for until it has gone out.
    const qint64 waiting = bytesToWrite();
    if (waiting <= m_gate->m_limits.maxViewerBacklog)
        m_allowance = 0;
    if (waiting > m_gate->m_limits.maxViewerBacklog + m_allowance)
        return dropLater();
    m_ownWrite = true;
    write(frame);
    m_ownWrite = false;
    if (allowance > 0)
        m_allowance = allowance;
    // Out to the kernel now, as each viewer's turn comes, rather than all at once on the
    // loop's next turn after the last one was framed: the first viewer does not wait for the
    // thousandth, and the write notifier the write switched on goes off again at once unless
    // the kernel's buffer is full.
    flush();
}

void Connection::dropLater()
{
    m_ending = true;
    QMetaObject::invokeMethod(
        this, [this] { abort(); }, Qt::QueuedConnection);
}

void Connection::expire()
{
    switch (m_stage) {
    case Stage::Reading:
    case Stage::Parsing:
        return answer(Reply::text(408, u"The request took too long."_s));
    case Stage::Refusing:
        return answer(busy());
    case Stage::Upgrading:
        m_stage = Stage::Answered;
        return abort();
    case Stage::Live:
    case Stage::Answered:
        return abort(); // its answer or goodbye was not taken in time
    }
}

void Connection::inspectRequest()
{
    if (!m_gate)
        return;
    const QByteArray bytes = peek(bytesAvailable());
    const RequestCheck check = checkRequest(bytes, m_gate->m_limits);
    if (m_stage == Stage::Refusing) {
        if (check.verdict != RequestCheck::Verdict::Incomplete || bytes.size() >= readBufferSize())
            answer(busy());
        return;
    }
    if (m_stage != Stage::Reading)
        return;
    switch (check.verdict) {
    case RequestCheck::Verdict::Incomplete:
        if (bytes.size() >= readBufferSize())
            answer(Reply::text(413, u"The request is too large."_s));
        return;
    case RequestCheck::Verdict::Refused:
        return answer(check.refusal);
    case RequestCheck::Verdict::Complete:
        break;
    }
    m_head = check.head;
    disconnect(m_reading);
    m_stage = Stage::Parsing;
    if (m_gate->m_beforeHandOver)
        std::exchange(m_gate->m_beforeHandOver, {})();
    m_gate->addPendingConnection(this);
    // Qt HttpServer reads on readyRead; the whole request is buffered already.
    Q_EMIT readyRead();
}

void Connection::becomeLive()
{
    m_stage = Stage::Live;
    setPool(Pool::Channel);
    m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_pongs = PongBurst;
    m_pongClock.start();
    m_unreadByQt = 0;
    // Connected before Qt WebSockets connects its own reading, so it sees every byte first.
    connect(this, &QIODevice::readyRead, this, &Connection::guardFrames);
    if (m_gate)
        m_gate->m_upgraded = this;
}

void Connection::watchFrameReading()
{
    m_unreadByQt = bytesAvailable();
    connect(this, &QIODevice::readyRead, this, &Connection::countConsumed);
}

void Connection::guardFrames()
{
    if (m_ending) {
        skip(bytesAvailable());
        return;
    }
    const qint64 available = bytesAvailable();
    const qint64 checked = std::clamp<qint64>(m_unreadByQt, 0, available);
    const QByteArray fresh = peek(available).sliced(checked);
    switch (m_frames.feed(fresh)) {
    case FrameGuard::Verdict::Fine:
        return;
    case FrameGuard::Verdict::Unmasked:
        return endChannel(1002, "Frames from a client must be masked.");
    case FrameGuard::Verdict::EndlessMessage:
        return endChannel(1009, "The message never ends.");
    }
}

void Connection::countConsumed()
{
    m_unreadByQt = bytesAvailable();
}

void Connection::endChannel(quint16 code, QByteArrayView reason)
{
    if (m_ending || state() != ConnectedState)
        return;
    // Qt WebSockets reads none of what is left.
    skip(bytesAvailable());
    m_ending = true;
    m_ownWrite = true;
    write(closeFrame(code, reason));
    m_ownWrite = false;
    disconnectFromHost();
}

ConnectionGate::ConnectionGate(const Limits &limits, QObject *parent)
    : QTcpServer(parent), m_limits(limits), m_maxRefusals(std::max(16, limits.maxConnections / 8))
{
    m_sweep.setInterval(std::clamp(limits.requestTimeout / 4, std::chrono::milliseconds(10),
                                   std::chrono::milliseconds(1000)));
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionGate::sweep);
    m_sweep.start();
    // Qt stops accepting for good on an error such as running out of descriptors; the
    // view takes new visitors again once some are free.
    connect(this, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(100, this, [this] {
            if (!m_paused)
                resumeAccepting();
        });
    });
}

ConnectionGate::~ConnectionGate()
{
    // The connections are children; they go with this object and must not report back.
    for (Connection *connection : std::as_const(m_all))
        connection->m_gate = nullptr;
}

Connection *ConnectionGate::takeUpgraded()
{
    Connection *connection = m_upgraded;
    m_upgraded = nullptr;
    return connection;
}

void ConnectionGate::incomingConnection(qintptr descriptor)
{
    auto *connection = new Connection(this);
    if (!connection->setSocketDescriptor(descriptor)) {
        connection->m_gate = nullptr;
        delete connection;
        return;
    }
    m_all.insert(connection);
    // Bounds what one connection can make this process hold before it is refused.
    connection->setReadBufferSize(m_limits.maxRequestBytes + m_limits.maxBodyBytes);
    connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
    if (!hasRoom())
        return connection->abort(); // accepted before the pause below took hold
    admit(connection);
    if (!hasRoom())
        pause();
}

bool ConnectionGate::hasRoom() const
{
    return m_http < m_limits.maxConnections || m_refusals < m_maxRefusals;
}

void ConnectionGate::pause()
{
    // The rest wait in the listen queue. Qt's accept loop goes on until the queue is empty
    // whatever pauseAccepting says, and takes a connection handed to Qt HttpServer for a
    // cue to accept again; a zero allowance of pending connections stops both.
    m_paused = true;
    setMaxPendingConnections(0);
    pauseAccepting();
}

void ConnectionGate::admit(Connection *connection)
{
    using Stage = Connection::Stage;
    if (m_http < m_limits.maxConnections) {
        connection->setPool(Connection::Pool::Http);
        connection->m_stage = Stage::Reading;
        connection->m_deadline = QDeadlineTimer(m_limits.requestTimeout);
    } else {
        connection->setPool(Connection::Pool::Refusal);
        connection->m_stage = Stage::Refusing;
        connection->m_deadline =
            QDeadlineTimer(std::min(m_limits.requestTimeout, std::chrono::milliseconds(1000)));
    }
    connection->m_reading = connect(connection, &QIODevice::readyRead, connection,
                                    [connection] { connection->inspectRequest(); });
    if (connection->bytesAvailable() > 0)
        connection->inspectRequest();
}

int *ConnectionGate::counter(Connection::Pool pool)
{
    switch (pool) {
    case Connection::Pool::Http:
        return &m_http;
    case Connection::Pool::Refusal:
        return &m_refusals;
    default:
        return nullptr;
    }
}

void ConnectionGate::scheduleResume()
{
    if (m_resuming || !m_paused)
        return;
    m_resuming = true;
    QMetaObject::invokeMethod(this, &ConnectionGate::resume, Qt::QueuedConnection);
}

void ConnectionGate::resume()
{
    m_resuming = false;
    if (m_paused && hasRoom()) {
        m_paused = false;
        setMaxPendingConnections(30);
        resumeAccepting();
    }
}

void ConnectionGate::release(Connection *connection)
{
    connection->setPool(Connection::Pool::None);
    if (connection->m_channel) {
        connection->m_channel = false;
        --m_channels;
    }
}

void ConnectionGate::forget(Connection *connection)
{
    m_all.remove(connection);
    release(connection);
}

void ConnectionGate::sweep()
{
    const QList<Connection *> all(m_all.begin(), m_all.end());
    for (Connection *connection : all)
        if (m_all.contains(connection) && connection->m_deadline.hasExpired())
            connection->expire();
}

} // namespace tallivo::web
