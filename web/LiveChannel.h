#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace tallivo::web {

namespace transport {
class Channel;
}

// A message for the live channel, serialised once: every viewer it goes to is handed the
// same bytes, which each write shares rather than copies.
class LiveMessage
{
public:
    LiveMessage() = default;
    [[nodiscard]] static LiveMessage text(const QByteArray &utf8);

    [[nodiscard]] const std::shared_ptr<const std::string> &bytes() const { return m_bytes; }
    [[nodiscard]] qint64 size() const { return m_bytes ? qint64(m_bytes->size()) : 0; }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }

private:
    std::shared_ptr<const std::string> m_bytes;
};

// One viewer, on the transport's live channel.
class LiveChannel final : public QObject
{
    Q_OBJECT

public:
    LiveChannel(std::shared_ptr<transport::Channel> channel, const QString &query,
                QObject *parent = nullptr);
    ~LiveChannel() override; // ends the channel if it is still open

    // The query of the address it opened, percent-encoded, without "?".
    [[nodiscard]] QString query() const { return m_query; }
    // allowance: what may wait for this viewer beyond the usual backlog while this message
    // goes out (the first page of kept matches is larger than the backlog).
    void send(const LiveMessage &message, qint64 allowance = 0);

Q_SIGNALS:
    void closed();

private:
    std::shared_ptr<transport::Channel> m_channel;
    QString m_query;
};

} // namespace tallivo::web
