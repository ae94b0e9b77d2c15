#pragma once
// One plain HTTP connection: requests go to the HttpRouter, answers come back in order
// (keep-alive), and an upgrade at /rooms does the WebSocket handshake and hands the socket to a
// WebSocketSession. The one translation unit of the server that includes Boost.Beast.
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace pondra::server {

class ConnectionSlot;
class Mailbox;
struct FrontEndShared;

// Starts serving `socket` on `mailbox`'s thread; the connection keeps itself alive.
void ServeHttp(boost::asio::ip::tcp::socket socket, FrontEndShared& shared, std::shared_ptr<ConnectionSlot> slot,
               Mailbox& mailbox);

}  // namespace pondra::server
