#pragma once

#include "HttpFront.h"

#include <QObject>

#include <functional>
#include <memory>

class QWebSocket;

namespace tallivo::web {

class ConnectionGate;

// Qt HttpServer over the gate's connections, once the gate is listening: each whole request
// is parsed by it, then answered through `respond` or, as a live channel admitted by
// `admit` and valid as a handshake, handed to Qt's WebSocket handshake, whose channels come
// out through `handshakeDone`. HttpAdapter.cpp is the only file that uses Qt HttpServer.
[[nodiscard]] std::unique_ptr<QObject>
makeHttpAdapter(ConnectionGate *gate, HttpFront::Responder respond, HttpFront::UpgradeGuard admit,
                std::function<void(std::unique_ptr<QWebSocket>)> handshakeDone);

} // namespace tallivo::web
