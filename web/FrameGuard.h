#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tallivo::web {

// A live channel's incoming WebSocket frames, read alongside Qt WebSockets for what it lets
// through: frames a client sends unmasked, which the standard answers with a close, and a
// fragmented message that never ends, which Qt bounds only in bytes while empty fragments
// cost nothing to send. Fed every byte once, in order.
class FrameGuard
{
public:
    enum class Verdict { Fine, Unmasked, EndlessMessage };
    static constexpr int MaxFramesPerMessage = 64;

    [[nodiscard]] Verdict feed(QByteArrayView bytes);

private:
    QByteArray m_header;
    quint64 m_payloadLeft = 0;
    int m_fragments = 0;
};

} // namespace tallivo::web
