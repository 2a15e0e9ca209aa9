// The reference for the web view's memory per viewer: a plain WebSocket server on the same
// Boost.Beast and Asio, one thread, on loopback only. Each client is accepted, sent the
// latest message (as the web view sends it on arriving) and then read until it leaves;
// nothing is bounded, paced or counted.
//   bench_beast_reference   prints "port PORT" once listening; every line read from stdin
//                           becomes the latest message. Ends when stdin closes.

// Asio's functions take "= 0" for pointers in their default arguments, which GCC reports
// at every call made here.
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

std::shared_ptr<const std::string> latest =
    std::make_shared<const std::string>(R"({"publication":null})");

class Session : public std::enable_shared_from_this<Session>
{
public:
    explicit Session(tcp::socket socket) : m_ws(std::move(socket)) {}

    void start()
    {
        m_ws.async_accept([self = shared_from_this()](beast::error_code error) {
            if (error)
                return;
            self->m_message = latest;
            self->m_ws.text(true);
            self->m_ws.async_write(net::buffer(*self->m_message),
                                   [self](beast::error_code, std::size_t) {});
            self->read();
        });
    }

private:
    void read()
    {
        m_ws.async_read(m_input, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return;
            self->m_input.clear();
            self->read();
        });
    }

    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_input;
    std::shared_ptr<const std::string> m_message;
};

void accept(tcp::acceptor &acceptor)
{
    acceptor.async_accept([&acceptor](beast::error_code error, tcp::socket socket) {
        if (!error)
            std::make_shared<Session>(std::move(socket))->start();
        accept(acceptor);
    });
}

} // namespace

int main()
{
    net::io_context io(1);
    tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    acceptor.listen(1024);
    accept(acceptor);
    std::printf("port %u\n", unsigned(acceptor.local_endpoint().port()));
    std::fflush(stdout);
    std::thread input([&io] {
        std::string line;
        while (std::getline(std::cin, line))
            net::post(io, [line] { latest = std::make_shared<const std::string>(line); });
        io.stop();
    });
    io.run();
    input.join();
    return 0;
}
