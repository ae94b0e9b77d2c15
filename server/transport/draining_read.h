#pragma once
// One read at a time from a TCP socket, as `async_read_some`, that also tells the socket's
// reactor when the read emptied the socket.
//
// Asio's reactor watches a socket edge-triggered and, after every readiness event, tries the
// next read at once, before waiting: after a read that took everything there was, that try
// comes back empty, so every incoming message cost two receives. Here the kernel says with each
// receive how many bytes it left (TCP_INQ; after the peer's end it says at least 1, so the end
// is still read at once). A read that left nothing tells the reactor so, and the next read
// waits for the socket's next readiness without a receive and without re-arming it: bytes
// that arrive after that receive make the socket ready again, and with it a new event, so none
// are left unread. Where the kernel gives no count, each read behaves as asio's own.
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>

namespace pondra::server {

class DrainingRead {
 public:
  using Handler = void (*)(void* target, const boost::system::error_code& ec, std::size_t n);

  DrainingRead();
  ~DrainingRead();
  DrainingRead(const DrainingRead&) = delete;
  DrainingRead& operator=(const DrainingRead&) = delete;

  // Once per connection (the setting stays with the descriptor when the socket object moves).
  static void Prepare(boost::asio::ip::tcp::socket& socket);

  // Reads at most `size` bytes into `data`, then calls `handler(target, ec, n)` on the socket's
  // thread; `keep` lives until then (or until the reactor drops the read when it shuts down,
  // without calling the handler), and must own this object: it is not destroyed while a read
  // is in progress. One read at a time.
  void Start(boost::asio::ip::tcp::socket& socket, void* data, std::size_t size, std::shared_ptr<void> keep, void* target,
             Handler handler);

 private:
  struct Op;
  std::unique_ptr<Op> op_;
};

}  // namespace pondra::server
