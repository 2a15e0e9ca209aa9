/*
 * Converts between a listen setting and its text, keeping no state. Parsing takes the port off the
 * end and checks it before the host, and the first failed step returns nothing.
 */
#include "Listen.h"

using namespace Qt::StringLiterals;

namespace tallivo::web {

std::optional<ListenSetting> parseListen(const QString &value)
{
    if (value == "none"_L1)
        return ListenSetting{false, {}, 0};
    // The last colon, so "[::1]:8731" splits into "[::1]" and "8731"; a colon at 0 would leave no
    // host.
    const qsizetype colon = value.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = value.left(colon);
    const QString portText = value.mid(colon + 1);
    // Five digits at most, so the number stays within 99999 and cannot overflow before the range
    // check.
    if (portText.isEmpty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const uint port = portText.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;

    QHostAddress address;
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        // Brackets are for IPv6 alone, so a bracketed IPv4 address is refused.
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (host == "localhost"_L1) {
        address = QHostAddress(QHostAddress::LocalHost);
    } else if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        // Also refuses an unbracketed IPv6 address, whose last colon would be ambiguous.
        return std::nullopt;
    }
    return ListenSetting{true, address, static_cast<quint16>(port)};
}

QString listenText(const QHostAddress &address, quint16 port)
{
    // Without the brackets parseListen would refuse an IPv6 address.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u"["_s + address.toString() + u"]"_s
                             : address.toString();
    return host + u":"_s + QString::number(port);
}

} // namespace tallivo::web
