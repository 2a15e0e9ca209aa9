/*
 * Follows WebSocket frame boundaries through a byte stream that may be cut anywhere. Header bytes
 * are gathered one at a time until the header is whole, then its payload is skipped by count. Both
 * survive between calls, so the next piece resumes mid-header or mid-payload.
 */
#include "FrameGuard.h"

#include <QtEndian>

#include <algorithm>

namespace tallivo::web {

namespace {

// A frame header's length once its second byte is known: two bytes, the extended payload
// length, then the mask.
qsizetype headerLength(QByteArrayView header)
{
    if (header.size() < 2)
        return 2;
    // A second byte of 0xFE means masked with length code 126, so the header takes 2 + 2 + 4 = 8
    // bytes.
    const int length = uchar(header.at(1)) & 0x7f;
    const qsizetype extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    return 2 + extended + ((uchar(header.at(1)) & 0x80) ? 4 : 0);
}

} // namespace

FrameGuard::Verdict FrameGuard::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (m_payloadLeft > 0) {
            const qsizetype skip =
                qsizetype(std::min<quint64>(m_payloadLeft, quint64(bytes.size() - at)));
            at += skip;
            m_payloadLeft -= quint64(skip);
            continue;
        }
        m_header.append(bytes.at(at++));
        if (m_header.size() == 2 && !(uchar(m_header.at(1)) & 0x80))
            return Verdict::Unmasked;
        if (m_header.size() < headerLength(m_header))
            continue;

        const uchar first = uchar(m_header.at(0));
        const int opcode = first & 0x0f;
        const bool final = first & 0x80;
        const int length = uchar(m_header.at(1)) & 0x7f;
        const auto *extended = reinterpret_cast<const uchar *>(m_header.constData() + 2);
        m_payloadLeft = length == 126   ? qFromBigEndian<quint16>(extended)
                        : length == 127 ? qFromBigEndian<quint64>(extended)
                                        : quint64(length);
        // Cleared only now, since `extended` points into this buffer.
        m_header.clear();
        if (opcode < 8) { // a data frame: control frames may come between fragments
            // Sixty-four unfinished data frames pass and the 65th is refused; a final data frame
            // resets the count.
            m_fragments = final ? 0 : m_fragments + 1;
            if (m_fragments > MaxFramesPerMessage)
                return Verdict::EndlessMessage;
        }
    }
    return Verdict::Fine;
}

} // namespace tallivo::web
