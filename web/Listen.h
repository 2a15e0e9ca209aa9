#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace tallivo::web {

// Where the web view listens. Loopback by default, so a browser or a streaming program on
// the operator's machine works out of the box and nothing on the venue network sees it.
inline constexpr quint16 DefaultPort = 8731;

struct ListenSetting
{
    bool enabled = true;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = DefaultPort;

    friend bool operator==(const ListenSetting &, const ListenSetting &) = default;
};

// The value of --listen: "none" switches the web view off; otherwise HOST:PORT, where HOST
// is an IPv4 address, a bracketed IPv6 address or "localhost", and PORT is 1 to 65535.
// Host names other than localhost are refused rather than looked up: a lookup could block
// start-up and bind somewhere the operator did not mean. Returns nothing for any other text.
[[nodiscard]] std::optional<ListenSetting> parseListen(const QString &value);

// "127.0.0.1:8731", "[::1]:8731": the form parseListen reads back.
[[nodiscard]] QString listenText(const QHostAddress &address, quint16 port);

} // namespace tallivo::web
