#include "transport/http_session.h"

#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/header_text.h"
#include "http/http_router.h"
#include "http/request_head.h"
#include "http/response_bytes.h"
#include "metrics/server_metrics.h"
#include "transport/connection_slot.h"
#include "transport/idle_connections.h"
#include "transport/websocket_session.h"

namespace pondra::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds kHandshakeTimeout{10};

std::string_view PathOf(const std::string_view target) { return target.substr(0, target.find('?')); }

// Answers that other threads (the record reads, logins) hand back to the connections of one I/O
// thread: one post wakes the thread for all that arrive before it runs them, not one post each.
class AnswerInbox : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;
  explicit AnswerInbox(asio::execution_context& context) : service(context) {}

  void Deliver(const asio::any_io_executor& executor, std::function<void()> answer) {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = queued_.empty();
      queued_.push_back(std::move(answer));
    }
    if (first) asio::post(executor, [this] { RunQueued(); });
  }

 private:
  void RunQueued() {
    {
      std::lock_guard lock(mutex_);
      running_.swap(queued_);
    }
    for (auto& answer : running_) answer();
    running_.clear();
  }
  void shutdown() override {  // the I/O context is going: answers still queued go unsent
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(queued_);
  }

  std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
  std::vector<std::function<void()>> running_;  // only on the I/O thread
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, FrontEndShared& shared, std::shared_ptr<ConnectionSlot> slot, Mailbox& mailbox)
      : stream_(std::move(socket)),
        inbox_(asio::use_service<AnswerInbox>(asio::query(stream_.get_executor(), asio::execution::context))),
        shared_(shared),
        slot_(std::move(slot)),
        mailbox_(mailbox) {}

  void Run() {
    // Idle from the moment it is accepted, on the accepting thread: a flood of connections may
    // need this one shed before its own thread first gets to it (else the new connection that
    // finds none idle, a /healthz say, is closed at once).
    MarkIdle();
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadRequest(); });
  }

 private:
  void DoRead() {
    MarkIdle();
    ReadRequest();
  }

  // Until a request comes, the connection may be shed for a new one (IdleConnections). It
  // registers once; each request then only stamps it busy and idle again.
  void MarkIdle() {
    if (!idle_) {
      idle_.emplace(shared_.idle_http, [weak = weak_from_this(), executor = stream_.get_executor()] {
        asio::post(executor, [weak] {
          if (auto self = weak.lock()) {
            Bump(self->shared_.metrics.connections_shed);
            beast::error_code ignored;
            self->stream_.socket().close(ignored);  // the read in progress ends with an error
          }
        });
      });
    }
    idle_->MarkIdle();
  }

  // A new request: its whole read, however many pieces it comes in, gets the idle time.
  void ReadRequest() {
    stream_.expires_after(std::chrono::milliseconds(shared_.settings.connections.idle_timeout_ms));
    ScanBuffered();
  }

  // The common request is read by hand from what is buffered (more is read while the bytes so
  // far fit its form); anything else goes, bytes untouched, to Beast's parser.
  void ScanBuffered() {
    const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    RequestHead head;
    const HeadScan scan = ScanRequestHead(bytes, head);
    if (scan == HeadScan::Unusual) return ReadWithParser();
    if (scan == HeadScan::Incomplete) return ReadMore();
    if (head.content_length > shared_.settings.connections.max_http_body_bytes) return ReadWithParser();  // its 413
    const std::size_t whole = head.head_bytes + head.content_length;
    if (bytes.size() < whole) return ReadMore();
    idle_->MarkBusy();
    request_.method.assign(head.method);
    request_.target.assign(head.target);
    request_.authorization.assign(head.authorization);
    request_.accept_encoding.assign(head.accept_encoding);
    request_.if_none_match.assign(head.if_none_match);
    request_.body.assign(bytes.substr(head.head_bytes, head.content_length));
    buffer_.consume(whole);
    Dispatch(head.keep_alive, head.version);
  }

  void ReadMore() {
    stream_.async_read_some(buffer_.prepare(beast::read_size(buffer_, 65536)),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->OnRead(ec);
                              self->buffer_.commit(n);
                              self->ScanBuffered();
                            });
  }

  void ReadWithParser() {
    parser_.emplace();
    parser_->body_limit(shared_.settings.connections.max_http_body_bytes);
    parser_->header_limit(8 * 1024);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    idle_->MarkBusy();
    if (ec == http::error::body_limit) {
      Write({413, "application/json", "{\"error\":\"body too large\"}"}, false, 11, "?", "?");
      return;
    }
    if (ec) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    auto request = parser_->release();
    parser_.reset();
    if (websocket::is_upgrade(request)) {
      stream_.expires_never();
      if (PathOf(request.target()) == "/rooms" && !slot_->TakeWebSocketPlace()) {
        RefuseRoomSession(request.version());
      } else if (PathOf(request.target()) == "/rooms") {
        UpgradeToRooms(std::move(request));
      } else {
        Write({404, "application/json", "{\"error\":\"no WebSocket service here\"}"}, false, request.version(), "GET",
              PathOf(request.target()));
      }
      return;
    }
    bool keep_alive = request.keep_alive();
    if (auto codings = request.equal_range(http::field::transfer_encoding); codings.first != codings.second) {
      // A body whose last coding is not chunked has no end the server could find: what follows
      // could be read as a request of its own. And HTTP/1.0 knows no transfer codings at all.
      std::string_view last;
      for (auto it = codings.first; it != codings.second; ++it) last = it->value();
      if (!FinalCodingIsChunked(last)) {
        Write({400, "application/json", "{\"error\":\"a request body must end with the chunked transfer coding\"}"}, false,
              request.version(), request.method_string(), PathOf(request.target()));
        return;
      }
      if (request.version() < 11) keep_alive = false;
    }
    request_.method.assign(request.method_string());
    request_.target.assign(request.target());
    request_.authorization.assign(request[http::field::authorization]);
    request_.accept_encoding.assign(request[http::field::accept_encoding]);
    request_.if_none_match.assign(request[http::field::if_none_match]);
    request_.body = std::move(request.body());
    Dispatch(keep_alive, request.version());
  }

  // The request in `request_` to the router. Its answer is the connection's only one in flight:
  // the next request is read only once it is written.
  void Dispatch(bool keep_alive, unsigned version) {
    request_.remote_address = slot_->address();  // read once, when the connection was accepted
    keep_alive_ = keep_alive;
    version_ = version;
    io_thread_ = std::this_thread::get_id();
    shared_.router.Handle(request_, [self = shared_from_this()](HttpResponse response) {
      // Answered before Handle returned, on this connection's own thread: written at once.
      if (std::this_thread::get_id() == self->io_thread_) return self->WriteAnswer(response);
      self->inbox_.Deliver(self->stream_.get_executor(), [self, response = std::move(response)] { self->WriteAnswer(response); });
    });
  }

  void WriteAnswer(const HttpResponse& answer) { Write(answer, keep_alive_, version_, request_.method, PathOf(request_.target)); }

  // Room sessions hold every connection they may: the rest is kept for HTTP (health checks,
  // records), so this one is answered and closed rather than upgraded.
  void RefuseRoomSession(unsigned version) {
    Bump(shared_.metrics.room_sessions_refused);
    if (uint64_t held_back = 0; shared_.websocket_cap_log.Allow(held_back)) {
      spdlog::warn(
          "room connection refused: {} room sessions hold every connection not kept for HTTP ({} more not "
          "logged)",
          shared_.websocket_connections.load(std::memory_order_relaxed), held_back);
    }
    HttpResponse answer{503, "application/json", "{\"error\":\"no room connections free on this node\"}"};
    answer.headers.emplace_back("Retry-After", "5");
    Write(answer, false, version, "GET", "/rooms");
  }

  // Beast answers the handshake; the session then frames the socket itself.
  void UpgradeToRooms(http::request<http::string_body> request) {
    auto handshake = std::make_shared<websocket::stream<beast::tcp_stream>>(stream_.release_socket());
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = kHandshakeTimeout;
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    handshake->set_option(timeout);
    handshake->set_option(
        websocket::stream_base::decorator([](websocket::response_type& res) { res.set(http::field::server, "pondra-server"); }));
    handshake->async_accept(request, [self = shared_from_this(), handshake](beast::error_code ec) {
      if (ec) return;
      std::make_shared<WebSocketSession>(beast::get_lowest_layer(*handshake).release_socket(), self->shared_, self->slot_,
                                         self->mailbox_)
          ->Start();
    });
  }

  void Write(const HttpResponse& answer, bool keep_alive, unsigned version, std::string_view method, std::string_view path) {
    // The path only: a query may carry a token, and tokens are never logged.
    spdlog::debug("http {} {} -> {}", method, path, answer.status);
    const bool head_only = method == "HEAD";  // the headers of a GET, Content-Length too, and no body
    out_.clear();
    if (!AppendResponseBytes(out_, answer, http::obsolete_reason(static_cast<http::status>(answer.status)), version, keep_alive,
                             head_only)) {
      return WriteWithLibrary(answer, keep_alive, version, head_only);
    }
    asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
      self->AfterAnswer(ec, keep_alive);
    });
  }

  void AfterAnswer(beast::error_code ec, bool keep_alive) {
    if (ec) return;
    if (!keep_alive) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    DoRead();
  }

  // Answers AppendResponseBytes leaves to Beast: streamed bodies and unusual headers.
  void WriteWithLibrary(const HttpResponse& answer, bool keep_alive, unsigned version, bool head_only) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), version);
    response->set(http::field::server, "pondra-server");
    response->set(http::field::content_type, answer.content_type);
    response->set(http::field::cache_control, "no-store");
    for (const auto& [name, value] : answer.headers) response->set(name, value);
    response->keep_alive(keep_alive);
    if (answer.stream) return WriteStreamed(std::move(response), answer.stream);
    response->body() = answer.body;
    response->prepare_payload();
    if (head_only) response->body().clear();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      self->AfterAnswer(ec, response->keep_alive());
    });
  }

  // A body from an HttpBodyStream, one chunk at a time: the next piece is asked for only once
  // the last one is written, and a reader that stops reading is dropped after the idle time.
  void WriteStreamed(std::shared_ptr<http::response<http::string_body>> head, HttpBodyStream stream) {
    chunked_ = head->version() >= 11;  // HTTP/1.0 has no chunks: its body ends with the connection
    if (!chunked_) head->keep_alive(false);
    head->chunked(chunked_);
    auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*head);
    stream_.expires_after(std::chrono::milliseconds(shared_.settings.connections.idle_timeout_ms));
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), head, serializer, stream](beast::error_code ec, std::size_t) {
                               if (!ec) self->NextPiece(stream, head->keep_alive());
                             });
  }

  void NextPiece(HttpBodyStream stream, bool keep_alive) {
    stream([self = shared_from_this(), stream, keep_alive](std::string piece, HttpPiece kind) {
      asio::post(self->stream_.get_executor(), [self, stream, keep_alive, piece = std::move(piece), kind]() mutable {
        beast::error_code ignored;
        if (kind == HttpPiece::Abort) return self->stream_.socket().close(ignored);
        auto data = std::make_shared<std::string>(std::move(piece));
        self->stream_.expires_after(std::chrono::milliseconds(self->shared_.settings.connections.idle_timeout_ms));
        auto finish = [self, keep_alive](beast::error_code ec, std::size_t) {
          beast::error_code ignored_shutdown;
          if (ec) return;
          if (!keep_alive) return self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored_shutdown);
          self->DoRead();
        };
        auto next = [self, stream, keep_alive, data, kind, finish](beast::error_code ec, std::size_t) {
          if (ec) return;
          if (kind == HttpPiece::More) return self->NextPiece(stream, keep_alive);
          if (!self->chunked_) return finish(ec, 0);
          asio::async_write(self->stream_, http::make_chunk_last(), finish);
        };
        if (data->empty()) return next({}, 0);
        if (!self->chunked_) return asio::async_write(self->stream_, asio::buffer(*data), std::move(next));
        asio::async_write(self->stream_, http::make_chunk(asio::buffer(*data)), std::move(next));
      });
    });
  }

  beast::tcp_stream stream_;
  AnswerInbox& inbox_;         // of this connection's I/O thread
  std::thread::id io_thread_;  // that thread, set before each request goes to the router
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;  // only for requests read by Beast
  HttpRequest request_;     // the request being answered; its strings keep their room for the next
  bool keep_alive_ = true;  // of that request
  unsigned version_ = 11;
  std::string out_;      // the bytes of its answer, until written
  bool chunked_ = true;  // of the streamed answer being written
  FrontEndShared& shared_;
  std::shared_ptr<ConnectionSlot> slot_;
  Mailbox& mailbox_;
  std::optional<IdleConnections::Registration> idle_;  // registered when first idle
};

}  // namespace

void ServeHttp(tcp::socket socket, FrontEndShared& shared, std::shared_ptr<ConnectionSlot> slot, Mailbox& mailbox) {
  std::make_shared<HttpSession>(std::move(socket), shared, std::move(slot), mailbox)->Run();
}

}  // namespace pondra::server
