#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWebSocket;

namespace tallivo::web {

class Connection;

// A message for the live channel, framed once: every viewer it goes to is handed the same
// bytes, which a large message (the kept matches) shares rather than copies.
class LiveMessage
{
public:
    LiveMessage() = default;
    [[nodiscard]] static LiveMessage text(const QByteArray &utf8);

    [[nodiscard]] const QByteArray &frame() const { return m_frame; }
    [[nodiscard]] bool isEmpty() const { return m_frame.isEmpty(); }

private:
    QByteArray m_frame;
};

// One viewer: Qt WebSockets reads what it sends (pings, its close), its connection takes
// what is sent to it.
class LiveChannel final : public QObject
{
    Q_OBJECT

public:
    LiveChannel(std::unique_ptr<QWebSocket> socket, Connection *connection,
                QObject *parent = nullptr);
    ~LiveChannel() override;

    // The query of the address it opened, percent-encoded, without "?".
    [[nodiscard]] QString query() const;
    // allowance: what may wait for this viewer beyond the usual backlog while this message
    // goes out (a whole list of kept matches is far larger than the backlog).
    void send(const LiveMessage &message, qint64 allowance = 0);

Q_SIGNALS:
    void closed();

private:
    std::unique_ptr<QWebSocket> m_socket;
    QPointer<Connection> m_connection;
};

} // namespace tallivo::web
