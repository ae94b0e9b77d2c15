// The NetLoop and the client WebSocket: one of the two translation units of this library that
// include Boost (the other is beast_http.cpp).
#include <spdlog/spdlog.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

#include "net_loop_impl.h"
#include "url.h"
#include "websocket_connection.h"

namespace pondra::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

NetLoop::NetLoop() : impl_(std::make_unique<Impl>()) {}
NetLoop::~NetLoop() = default;

std::size_t NetLoop::Poll() { return impl_->io.poll(); }

// Waits for at most one handler, then runs whatever else is ready without waiting; the result
// counts both.
std::size_t NetLoop::PollFor(std::chrono::milliseconds timeout) {
  const std::size_t ran = impl_->io.run_one_for(timeout);
  return ran + impl_->io.poll();
}

// Handlers run and done is tested before the deadline is looked at, so a zero timeout still gets
// one poll and one test. Waits are cut into slices of at most 50 ms, so done is tested again even
// when the loop is quiet: a 120 ms timeout with no events waits about 50, 50 and 20 ms.
bool NetLoop::PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  impl_->io.poll();
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Waits on the sockets and timers, not on the clock: returns as soon as anything happens.
    impl_->io.run_one_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(50)));
    impl_->io.poll();
  }
  return true;
}

// Two coroutines share this state: Run does the reading and reports the end, WriteAll does the
// writing and the closing handshake. Beast allows one read and one write at a time on a stream, so
// sends go through the pending queue and the writing flag instead of straight to the socket.
struct WebSocketConnection::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& context, Handlers h) : io(context), ws(context), handlers(std::move(h)) {}

  struct Outgoing {
    std::vector<uint8_t> data;
    bool text = false;
  };

  template <typename F>
  void Notify(F&& call) {
    // The coroutines can still hold Impl after the connection object is gone; this check keeps
    // them from calling into handlers whose owner may be gone too.
    if (!alive) return;
    try {
      call();
    } catch (const std::exception& e) {
      spdlog::error("websocket handler failed: {}", e.what());  // contained: the connection goes on
    }
  }

  // Connects, shakes hands and then reads until an operation throws. An orderly close also arrives
  // as an exception, so every network ending, from a failed lookup to a normal close, falls
  // through to the single on_closed call at the bottom.
  asio::awaitable<void> Run(Url url) {
    auto self = shared_from_this();
    std::string reason;
    try {
      tcp::resolver resolver(io);
      const auto endpoints = co_await resolver.async_resolve(url.host, std::to_string(url.port), asio::use_awaitable);
      beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
      co_await beast::get_lowest_layer(ws).async_connect(endpoints, asio::use_awaitable);
      // From here the WebSocket stream's own timeouts take over; a deadline left on the TCP layer
      // would conflict with them and cut a connection that is merely quiet.
      beast::get_lowest_layer(ws).expires_never();
      beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
      ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
      ws.binary(true);
      // A message over 8 MiB fails the read, which ends the connection.
      ws.read_message_max(8 * 1024 * 1024);
      co_await ws.async_handshake(url.host + ":" + std::to_string(url.port), url.target, asio::use_awaitable);
      open = true;
      Notify([&] { handlers.on_open(); });
      // Starts the writer for frames queued before the handshake finished. It also serves a Close
      // made while the name was being looked up: no connect was there to abort then, so the writer
      // now performs the close. If on_open already sent something, the writer is running and this
      // does nothing.
      if (!pending.empty() || closing) StartWriter();
      beast::flat_buffer buffer;
      while (true) {
        co_await ws.async_read(buffer, asio::use_awaitable);
        const auto data = buffer.cdata();
        // The span points into the read buffer, which is emptied right after the call, so a
        // handler must copy what it wants to keep.
        Notify([&] { handlers.on_message({static_cast<const uint8_t*>(data.data()), data.size()}); });
        buffer.consume(buffer.size());
      }
    } catch (const boost::system::system_error& e) {
      // A completed close handshake gives the peer's code and text, such as "closed 1000 bye";
      // other failures give the system's message.
      if (e.code() == websocket::error::closed) {
        const auto& why = ws.reason();
        reason = "closed " + std::to_string(why.code) + (why.reason.empty() ? "" : " " + std::string(why.reason.c_str()));
      } else {
        reason = e.code().message();
      }
    }
    // Cleared before the handler runs, so IsOpen is already false inside on_closed and a Send from
    // there starts no writer.
    open = false;
    Notify([&] { handlers.on_closed(reason); });
  }

  // At most one writer exists at a time. Frames queued while it runs are picked up by its loop.
  void StartWriter() {
    if (writing || !open) return;
    writing = true;
    asio::co_spawn(io, WriteAll(), asio::detached);
  }

  asio::awaitable<void> WriteAll() {
    auto self = shared_from_this();
    try {
      while (!pending.empty()) {
        // Moved into the coroutine because the bytes must stay in place until the write completes,
        // while Send may add to the queue in the meantime.
        Outgoing frame = std::move(pending.front());
        pending.pop_front();
        ws.text(frame.text);
        co_await ws.async_write(asio::buffer(frame.data), asio::use_awaitable);
      }
      // Reached only once the queue is empty, so frames accepted before Close go out ahead of the
      // close frame.
      if (closing && open) co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    } catch (const boost::system::system_error&) {
      // The read loop sees the broken connection and reports it.
    }
    writing = false;
  }

  asio::io_context& io;
  websocket::stream<beast::tcp_stream> ws;
  Handlers handlers;
  std::deque<Outgoing> pending;
  bool alive = true;
  bool open = false;
  bool writing = false;
  bool closing = false;
  bool started = false;
};

WebSocketConnection::WebSocketConnection(NetLoop& loop, Handlers handlers)
    : impl_(std::make_shared<Impl>(loop.impl().io, std::move(handlers))) {
  if (!impl_->handlers.on_open) impl_->handlers.on_open = [] {};
  if (!impl_->handlers.on_message) impl_->handlers.on_message = [](std::span<const uint8_t>) {};
  if (!impl_->handlers.on_closed) impl_->handlers.on_closed = [](const std::string&) {};
}

// Closing the socket makes its outstanding operations fail, so the coroutines end in a later poll
// and let go of Impl. With alive cleared first, on_closed is not called for this.
WebSocketConnection::~WebSocketConnection() {
  impl_->alive = false;
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

void WebSocketConnection::Open(const std::string& url_text) {
  // A connection object is good for one Open; started is not reset, even after a failure or a
  // close.
  if (impl_->started) return;
  impl_->started = true;
  const auto url = ParseUrl(url_text);
  if (!url || url->scheme != "ws") {
    // Reported like any failed open, from the next poll, so callers see one path.
    asio::post(impl_->io, [impl = impl_] { impl->Notify([&] { impl->handlers.on_closed("bad url"); }); });
    return;
  }
  asio::co_spawn(impl_->io, impl_->Run(*url), asio::detached);
}

void WebSocketConnection::Send(std::vector<uint8_t> frame) {
  if (impl_->closing) return;
  impl_->pending.push_back({std::move(frame), false});
  impl_->StartWriter();
}

void WebSocketConnection::SendText(std::string text) {
  if (impl_->closing) return;
  impl_->pending.push_back({std::vector<uint8_t>(text.begin(), text.end()), true});
  impl_->StartWriter();
}

void WebSocketConnection::Close() {
  if (impl_->closing) return;
  impl_->closing = true;
  // An open connection is closed by the writer, after the queue. Before that, closing the socket
  // aborts a connect or handshake under way, and Run reports the failure through on_closed.
  if (impl_->open) {
    impl_->StartWriter();
  } else {
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  }
}

bool WebSocketConnection::IsOpen() const { return impl_->open; }

}  // namespace pondra::net
