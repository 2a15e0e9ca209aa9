/*
 * Passes messages from Qt code to a transport channel and the channel's end back as closed(); a
 * message's bytes are immutable and shared.
 */
#include "LiveChannel.h"

#include "Transport.h"

#include <QPointer>

namespace tallivo::web {

LiveMessage LiveMessage::text(const QByteArray &utf8)
{
    LiveMessage message;
    message.m_bytes =
        std::make_shared<const std::string>(utf8.constData(), std::size_t(utf8.size()));
    return message;
}

LiveChannel::LiveChannel(std::shared_ptr<transport::Channel> channel, const QString &query,
                         QObject *parent)
    : QObject(parent), m_channel(std::move(channel)), m_query(query)
{
    // The channel is shared and may outlive this object, so the callback checks a QPointer before
    // it emits.
    m_channel->onClosed([self = QPointer<LiveChannel>(this)] {
        if (self)
            Q_EMIT self->closed();
    });
}

LiveChannel::~LiveChannel()
{
    // Cleared first, so that drop() cannot emit closed() from an object being destroyed.
    m_channel->onClosed({});
    m_channel->drop();
}

void LiveChannel::send(const LiveMessage &message, qint64 allowance)
{
    if (!message.isEmpty())
        m_channel->send(message.bytes(), allowance);
}

} // namespace tallivo::web
