/*
 * Frames text once as WebSocket bytes and sends those bytes to a viewer. What the viewer sends is
 * read by the QWebSocket, whose disconnect is passed on as closed(), while outgoing frames bypass
 * it and go straight to the Connection. The socket is owned here, but the connection is only
 * watched and may be gone first.
 */
#include "LiveChannel.h"

#include "ConnectionGate.h"

#include <QWebSocket>
#include <QtEndian>

namespace tallivo::web {

LiveMessage LiveMessage::text(const QByteArray &utf8)
{
    // One final text frame, unmasked as a server's are.
    const qsizetype length = utf8.size();
    QByteArray frame;
    frame.reserve(length + 10);
    frame += char(0x81);
    // 125 bytes still fit the second byte, 300 go out as 126 then 01 2C, and lengths above 65535
    // as 127 then eight bytes, all big-endian.
    if (length < 126) {
        frame += char(length);
    } else if (length <= 0xffff) {
        frame += char(126);
        char extended[2];
        qToBigEndian(quint16(length), extended);
        frame.append(extended, 2);
    } else {
        frame += char(127);
        char extended[8];
        qToBigEndian(quint64(length), extended);
        frame.append(extended, 8);
    }
    frame += utf8;
    LiveMessage message;
    message.m_frame = frame;
    return message;
}

LiveChannel::LiveChannel(std::unique_ptr<QWebSocket> socket, Connection *connection,
                         QObject *parent)
    : QObject(parent), m_socket(std::move(socket)), m_connection(connection)
{
    // Pages send nothing; anything bigger than a control frame is not ours.
    m_socket->setMaxAllowedIncomingFrameSize(1024);
    m_socket->setMaxAllowedIncomingMessageSize(1024);
    connect(m_socket.get(), &QWebSocket::disconnected, this, &LiveChannel::closed);
    m_connection->watchFrameReading();
}

LiveChannel::~LiveChannel() = default;

QString LiveChannel::query() const
{
    return m_socket->requestUrl().query(QUrl::FullyEncoded);
}

void LiveChannel::send(const LiveMessage &message, qint64 allowance)
{
    // The QPointer turns null once the connection is destroyed, and a default-made message has no
    // frame; either way nothing is sent.
    if (m_connection && !message.isEmpty())
        m_connection->sendFrame(message.frame(), allowance);
}

} // namespace tallivo::web
