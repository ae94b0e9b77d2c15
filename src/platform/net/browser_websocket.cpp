// The client WebSocket over the browser's own (emscripten/websocket.h). The browser calls back
// between frames; each event is queued on the NetLoop and reaches the handlers in its poll.
#include <emscripten/websocket.h>
#include <spdlog/spdlog.h>

#include <map>

#include "browser_net_loop.h"
#include "url.h"
#include "websocket_connection.h"

namespace pondra::net {

// Browser events do not touch this state directly. A callback finds the Impl by socket id and
// posts work holding a weak reference, and that work changes open and calls the handlers. IsOpen
// therefore changes only inside a poll, and events take effect in the order they were posted.
struct WebSocketConnection::Impl {
  Impl(NetLoop::Impl& l, Handlers h) : loop(l), handlers(std::move(h)) {}

  template <typename F>
  void Notify(F&& call) {
    if (!alive) return;
    try {
      call();
    } catch (const std::exception& e) {
      spdlog::error("websocket handler failed: {}", e.what());  // contained: the connection goes on
    }
  }

  NetLoop::Impl& loop;
  Handlers handlers;
  // Zero means no socket was created; the code treats only positive ids as real.
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  bool alive = true;
  bool open = false;
  bool closing = false;
  bool started = false;
  // One failed connection can produce both an error and a close event; this flag limits on_closed
  // to a single call.
  bool closedReported = false;
  std::vector<std::vector<uint8_t>> pending;  // sent before the socket opened, as on the desktop
};

namespace {

// Browser sockets by id. A connection destroyed while the browser still holds events for it is
// no longer found here, so those events go nowhere.
std::map<EMSCRIPTEN_WEBSOCKET_T, std::weak_ptr<WebSocketConnection::Impl>>& Sockets() {
  static std::map<EMSCRIPTEN_WEBSOCKET_T, std::weak_ptr<WebSocketConnection::Impl>> sockets;
  return sockets;
}

// Gives null both for an id that is not registered and for one whose connection has been
// destroyed, so callers need one check.
std::shared_ptr<WebSocketConnection::Impl> Find(EMSCRIPTEN_WEBSOCKET_T id) {
  auto it = Sockets().find(id);
  return it == Sockets().end() ? nullptr : it->second.lock();
}

// The flag is tested when the posted work runs, not when it is queued, since two reports may be
// waiting in the same poll. If an error event and then a close event with code 1006 arrive before
// it, the handler gets "connection failed" and the second report is dropped.
void ReportClosed(const std::shared_ptr<WebSocketConnection::Impl>& impl, std::string reason) {
  impl->loop.Post([weak = std::weak_ptr(impl), reason = std::move(reason)] {
    auto self = weak.lock();
    if (!self || self->closedReported) return;
    self->closedReported = true;
    self->open = false;
    self->Notify([&] { self->handlers.on_closed(reason); });
  });
}

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent* event, void*) {
  if (auto impl = Find(event->socket)) {
    impl->loop.Post([weak = std::weak_ptr(impl)] {
      auto self = weak.lock();
      // A connection already reported as closed must not come back to life through an open event.
      if (!self || self->closedReported) return;
      self->open = true;
      self->Notify([&] { self->handlers.on_open(); });
      for (auto& frame : self->pending)
        emscripten_websocket_send_binary(self->socket, frame.data(), static_cast<uint32_t>(frame.size()));
      self->pending.clear();
      // Carries out a Close that was called while the socket was still connecting. It comes after
      // the loop above, so frames accepted before that Close are handed to the browser first.
      if (self->closing) emscripten_websocket_close(self->socket, 1000, "");
    });
  }
  return EM_TRUE;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* event, void*) {
  auto impl = Find(event->socket);
  if (!impl) return EM_TRUE;
  if (event->isText) {
    // The room service speaks binary CBOR only; a text frame is a broken peer.
    spdlog::warn("websocket: a text frame from the server was dropped");
    return EM_TRUE;
  }
  // The event's data belongs to the browser only for the length of this callback, so the bytes are
  // copied before the work is queued.
  std::vector<uint8_t> frame(event->data, event->data + event->numBytes);
  impl->loop.Post([weak = std::weak_ptr(impl), frame = std::move(frame)] {
    // Messages that come up after the close was reported find open false and are dropped, so
    // on_message does not follow on_closed.
    if (auto self = weak.lock(); self && self->open) self->Notify([&] { self->handlers.on_message(frame); });
  });
  return EM_TRUE;
}

EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent* event, void*) {
  // The browser says no more than "error"; a close event follows, unless the open failed.
  if (auto impl = Find(event->socket); impl && !impl->open) ReportClosed(impl, "connection failed");
  return EM_TRUE;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* event, void*) {
  if (auto impl = Find(event->socket)) {
    // Builds "closed 1000", or "closed 1000 bye" when the server gave a text.
    std::string reason = "closed " + std::to_string(event->code);
    if (event->reason[0] != '\0') reason += std::string(" ") + event->reason;
    ReportClosed(impl, std::move(reason));
  }
  return EM_TRUE;
}

}  // namespace

WebSocketConnection::WebSocketConnection(NetLoop& loop, Handlers handlers)
    : impl_(std::make_shared<Impl>(loop.impl(), std::move(handlers))) {
  // An empty std::function throws when called; these do-nothing handlers spare each call site a
  // check.
  if (!impl_->handlers.on_open) impl_->handlers.on_open = [] {};
  if (!impl_->handlers.on_message) impl_->handlers.on_message = [](std::span<const uint8_t>) {};
  if (!impl_->handlers.on_closed) impl_->handlers.on_closed = [](const std::string&) {};
}

// The id leaves the map before the socket is closed, so the close event that this causes finds no
// connection and no handler is called for it. When no socket was created there is nothing to
// release.
WebSocketConnection::~WebSocketConnection() {
  impl_->alive = false;
  if (impl_->socket > 0) {
    Sockets().erase(impl_->socket);
    emscripten_websocket_close(impl_->socket, 1000, "");
    emscripten_websocket_delete(impl_->socket);
  }
}

// Every failure here goes through ReportClosed, so the caller hears of it in on_closed from a
// later poll, not during Open itself. Only the first call has an effect.
void WebSocketConnection::Open(const std::string& url_text) {
  if (impl_->started) return;
  impl_->started = true;
  const auto url = ParseUrl(url_text);
  if (!url || url->scheme != "ws") return ReportClosed(impl_, "bad url");
  const std::string address = "ws://" + url->host + ":" + std::to_string(url->port) + url->target;
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = address.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) return ReportClosed(impl_, "the browser refused the connection");
  impl_->socket = socket;
  // The callbacks get no user data and find the connection only through this map, so it is
  // registered before they are set.
  Sockets()[socket] = impl_;
  emscripten_websocket_set_onopen_callback(socket, nullptr, OnOpen);
  emscripten_websocket_set_onmessage_callback(socket, nullptr, OnMessage);
  emscripten_websocket_set_onerror_callback(socket, nullptr, OnError);
  emscripten_websocket_set_onclose_callback(socket, nullptr, OnClose);
}

void WebSocketConnection::Send(std::vector<uint8_t> frame) {
  if (impl_->closing) return;
  if (!impl_->open) return impl_->pending.push_back(std::move(frame));
  emscripten_websocket_send_binary(impl_->socket, frame.data(), static_cast<uint32_t>(frame.size()));
}

void WebSocketConnection::SendText(std::string text) {
  if (impl_->closing || !impl_->open) return;
  emscripten_websocket_send_utf8_text(impl_->socket, text.c_str());
}

// What happens depends on the stage. An open socket is closed through the browser, whose close
// event then leads to on_closed. Without a socket no such event can come, so the report is posted
// here.
void WebSocketConnection::Close() {
  if (impl_->closing) return;
  impl_->closing = true;
  if (impl_->open) {
    emscripten_websocket_close(impl_->socket, 1000, "");
  } else if (impl_->socket <= 0) {
    ReportClosed(impl_, "closed");
  }  // still opening: closed as soon as it opens
}

bool WebSocketConnection::IsOpen() const { return impl_->open; }

}  // namespace pondra::net
