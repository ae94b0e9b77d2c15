#include "lean_worker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "wire/cbor_head.h"
#include "wire/room_protocol.h"
#include "wire/websocket_framing.h"

namespace pondra::loadgen {
namespace {

using wire::HeadReader;
using wire::PutBool;
using wire::PutHead;
using wire::PutInt;
using wire::PutText;
namespace room_key = wire::room_key;
namespace room_op = wire::room_op;

constexpr int kMaxDepth = 8;  // the server's reports nest far less
constexpr int kRoomsPerAddress = 50;
constexpr char kHandshakeKey[] = "cG9uZHJhLWxvYWRnZW4tLQ==";  // any 16 bytes, base64

}  // namespace

struct LeanWorker::Client {
  enum class State { Connecting, Handshake, Open, Dead };
  int room = 0;
  int seat = 0;
  int fd = -1;
  State state = State::Connecting;
  std::string response;     // the handshake's answer so far
  std::vector<uint8_t> in;  // received frames; [0, in_len) not yet handled
  std::size_t in_len = 0;
  std::vector<uint8_t> out;  // bytes not yet taken by the socket, from out_pos
  std::size_t out_pos = 0;
  // Mirrors whether EPOLLOUT is registered for fd, so Flush calls epoll_ctl only on a change.
  bool watching_writable = false;
  bool greeted = false;
  uint32_t next_id = 1;
  uint32_t rng = 0;
  int64_t next_send_us = 0;
  int64_t ping_sent_us = 0;
  std::vector<uint32_t> samples;
  std::vector<uint32_t> sample_ms;  // when each sample was taken
  wire::FrameReader frames{wire::FrameReader::From::Server, std::size_t{1} << 24};
  bool creator() const { return seat == 0; }
  std::string RoomName() const { return "load-" + std::to_string(room); }
};

LeanWorker::LeanWorker(Shared& shared, std::string host, int port)
    : shared_(shared), host_(std::move(host)), port_(port), epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

LeanWorker::~LeanWorker() {
  for (auto& c : clients_) {
    if (c->fd >= 0) ::close(c->fd);
  }
  if (epoll_ >= 0) ::close(epoll_);
}

void LeanWorker::Add(int room) {
  for (int seat = 0; seat < 4; ++seat) {
    auto c = std::make_unique<Client>();
    c->room = room;
    c->seat = seat;
    // The + 1 gives room 0, seat 0 a seed of 1 instead of 0, a state the xorshift in SendMessage
    // could never leave.
    c->rng = static_cast<uint32_t>(room * 4 + seat) * 2654435761u + 1;
    clients_.push_back(std::move(c));
  }
}

void LeanWorker::Start() {
  thread_ = std::thread([this] { Run(); });
}
void LeanWorker::Join() { thread_.join(); }

// The lock covers the shared vectors only. The worker thread writes late_ms_ and the clients'
// vectors without it, so call this while that thread is not recording. Clearing keeps a sample
// from being harvested twice.
void LeanWorker::Harvest() {
  std::lock_guard lock(shared_.samples_mutex);
  shared_.late_ms.insert(shared_.late_ms.end(), late_ms_.begin(), late_ms_.end());
  late_ms_.clear();
  for (auto& c : clients_) {
    shared_.samples.insert(shared_.samples.end(), c->samples.begin(), c->samples.end());
    shared_.sample_ms.insert(shared_.sample_ms.end(), c->sample_ms.begin(), c->sample_ms.end());
    c->samples.clear();
    c->sample_ms.clear();
  }
}

void LeanWorker::ConnectAll() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  // inet_pton resolves no names, so host_ has to be a numeric IPv4 address.
  inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
  for (auto& c : clients_) {
    c->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Without this, Nagle's algorithm could hold small frames back and add that wait to the
    // measured times.
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The server keeps 64 live rooms per client address: every 50 rooms connect from their own
    // loopback address (all of 127/8 is loopback).
    sockaddr_in source{};
    source.sin_family = AF_INET;
    // Room 120 gives 1 + 120 / 50 = 3 as the third byte of the source address. From room 12750 the
    // number reaches 256 and carries into the second byte, which is still loopback.
    source.sin_addr.s_addr = htonl((127u << 24) | (static_cast<uint32_t>(1 + c->room / kRoomsPerAddress) << 8) | 1u);
    if (::bind(c->fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
      Drop(*c);
      continue;
    }
    // A non-blocking connect normally reports EINPROGRESS. Its outcome arrives later as
    // writability, which is why EPOLLOUT is registered from the start.
    if (::connect(c->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
      Drop(*c);
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT;
    ev.data.ptr = c.get();
    epoll_ctl(epoll_, EPOLL_CTL_ADD, c->fd, &ev);
    c->watching_writable = true;
  }
}

// Only the first call for a client closes the socket and counts a failure, and during Stop none is
// counted. A send can end up here, so code that goes on using the client must check its state
// again.
void LeanWorker::Drop(Client& c) {
  if (c.state == Client::State::Dead) return;
  c.state = Client::State::Dead;
  if (c.fd >= 0) {
    ::close(c.fd);  // also leaves the epoll set
    c.fd = -1;
  }
  if (shared_.phase.load() != Phase::Stop) shared_.failures++;
}

// Sends what the socket will take and keeps the rest. If it takes 60 of 100 bytes, out_pos stays
// at 60, EPOLLOUT is switched on, and OnWritable sends the other 40 later.
void LeanWorker::Flush(Client& c) {
  while (c.out_pos < c.out.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would by default
    // end the whole process.
    const ssize_t n = ::send(c.fd, c.out.data() + c.out_pos, c.out.size() - c.out_pos, MSG_NOSIGNAL);
    if (n > 0) {
      c.out_pos += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    Drop(c);
    return;
  }
  const bool pending = c.out_pos < c.out.size();
  if (!pending) {
    c.out.clear();
    c.out_pos = 0;
  }
  // The registration is level-triggered, so EPOLLOUT left on with nothing to send would keep
  // waking the loop. While Connecting it stays on, to report the connect.
  if (pending != c.watching_writable && c.state != Client::State::Connecting) {
    epoll_event ev{};
    ev.events = EPOLLIN | (pending ? EPOLLOUT : 0u);
    ev.data.ptr = &c;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
    c.watching_writable = pending;
  }
}

// One masked frame (clients mask everything they send).
void LeanWorker::SendMessage(Client& c, const std::vector<uint8_t>& payload, uint8_t opcode) {
  if (c.state != Client::State::Open) return;
  c.rng ^= c.rng << 13;
  c.rng ^= c.rng >> 17;
  c.rng ^= c.rng << 5;
  const uint8_t mask[4] = {static_cast<uint8_t>(c.rng), static_cast<uint8_t>(c.rng >> 8), static_cast<uint8_t>(c.rng >> 16),
                           static_cast<uint8_t>(c.rng >> 24)};
  wire::AppendMaskedFrame(c.out, opcode, payload, mask);
  Flush(c);
}

void LeanWorker::SendDue(Client& c, int64_t now_us) {
  const double rate = shared_.rate_per_client.load(std::memory_order_relaxed);
  if (rate <= 0 || c.state != Client::State::Open) return;
  const auto interval = static_cast<int64_t>(1e6 / rate);
  thread_local std::vector<uint8_t> event;
  while (c.next_send_us <= now_us) {
    if (shared_.measuring.load(std::memory_order_relaxed)) {
      NoteLag(shared_, now_us - c.next_send_us);
      if (now_us - c.next_send_us >= kLateUs) late_ms_.push_back(static_cast<uint32_t>(now_us / 1000));
    }
    // The bytes RoomClient::RaiseEvent writes for {"p": 16 bytes, "t": send time}: map keys
    // in the order its encoder sorts them.
    event.clear();
    event.push_back(0xA5);
    PutText(event, room_key::kCache);
    PutBool(event, shared_.cache_events);
    PutText(event, room_key::kCode);
    PutInt(event, 1);
    PutText(event, room_key::kData);
    event.push_back(0xA2);
    PutText(event, "p");
    PutHead(event, 2, 16);
    event.insert(event.end(), 16, 0xAB);
    PutText(event, "t");
    PutInt(event, static_cast<int32_t>(now_us));
    PutText(event, room_key::kId);
    PutInt(event, c.next_id++);
    PutText(event, room_key::kOp);
    PutText(event, room_op::kEvent);
    SendMessage(c, event);
    c.next_send_us += interval;
  }
}

// Every open client's first event, its start spread over one interval, in the schedule.
void LeanWorker::StartSchedule(int64_t now_us) {
  schedule_ = {};
  const double rate = shared_.rate_per_client.load(std::memory_order_relaxed);
  if (rate <= 0) return;
  const auto interval = std::max<int64_t>(static_cast<int64_t>(1e6 / rate), 1);
  for (auto& c : clients_) {
    if (c->state != Client::State::Open) continue;
    c->next_send_us = now_us + (c->room * 7919 + c->seat * 104729) % interval;
    schedule_.push({c->next_send_us, c.get()});
  }
}

// Sends what is due and returns when the next event is: only the clients due are visited.
int64_t LeanWorker::SendAllDue(int64_t now_us) {
  // The earliest due time is on top. An entry is popped before SendDue and pushed back with its
  // new time, since the queue does not reorder entries in place; dead clients are not pushed back.
  while (!schedule_.empty() && schedule_.top().first <= now_us) {
    Client* c = schedule_.top().second;
    schedule_.pop();
    SendDue(*c, now_us);
    if (c->state == Client::State::Open) schedule_.push({c->next_send_us, c});
  }
  return schedule_.empty() ? now_us + 1000 : schedule_.top().first;
}

void LeanWorker::OnWritable(Client& c) {
  if (c.state == Client::State::Connecting) {
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says that the connect has ended; SO_ERROR tells whether it succeeded.
    getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      Drop(c);
      return;
    }
    // The state changes before Flush, which leaves the epoll registration alone while Connecting.
    c.state = Client::State::Handshake;
    const std::string request = "GET /rooms HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + kHandshakeKey +
                                "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    c.out.assign(request.begin(), request.end());
    c.out_pos = 0;
    c.watching_writable = true;
    Flush(c);
    if (c.state != Client::State::Dead && !c.watching_writable) return;
    if (c.state != Client::State::Dead && c.out.empty()) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = &c;
      epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
      c.watching_writable = false;
    }
    return;
  }
  Flush(c);
}

void LeanWorker::OnReadable(Client& c) {
  if (c.in.size() - c.in_len < 4096) c.in.resize(std::max<std::size_t>(c.in.size() * 2, c.in_len + 16384));
  const ssize_t n = ::recv(c.fd, c.in.data() + c.in_len, c.in.size() - c.in_len, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Drop(c);
    return;
  }
  if (n < 0) return;
  c.in_len += static_cast<std::size_t>(n);
  std::size_t pos = 0;
  if (c.state == Client::State::Handshake) {
    c.response.append(reinterpret_cast<const char*>(c.in.data()), c.in_len);
    const auto end = c.response.find("\r\n\r\n");
    if (end == std::string::npos) {
      c.in_len = 0;
      return;
    }
    if (c.response.rfind("HTTP/1.1 101", 0) != 0) {
      Drop(c);
      return;
    }
    // Bytes after the answer are frames already.
    const std::size_t extra = c.response.size() - (end + 4);
    pos = c.in_len - extra;
    c.response.clear();
    c.state = Client::State::Open;
    std::vector<uint8_t> hello;
    hello.push_back(0xA5);
    PutText(hello, room_key::kGame);
    PutText(hello, "0.5");
    PutText(hello, room_key::kId);
    PutInt(hello, c.next_id++);
    PutText(hello, room_key::kOp);
    PutText(hello, room_op::kHello);
    PutText(hello, room_key::kProtocol);
    PutInt(hello, wire::kOldestProtocolVersion);
    PutText(hello, room_key::kUser);
    PutText(hello, "load-" + std::to_string(c.room) + "-" + std::to_string(c.seat));
    SendMessage(c, hello);
  }
  while (c.state == Client::State::Open) {
    using Kind = wire::FrameEvent::Kind;
    const wire::FrameEvent frame = c.frames.Next(std::span<uint8_t>(c.in.data() + pos, c.in_len - pos));
    if (frame.kind == Kind::NeedMore) {
      if (frame.need > c.in.size()) c.in.resize(frame.need + 4096);
      break;
    }
    if (frame.kind == Kind::Fail || frame.kind == Kind::Close) {
      Drop(c);
      return;
    }
    if (frame.kind == Kind::Message && frame.binary) {
      HandleMessage(c, frame.payload.data(), frame.payload.size());
    } else if (frame.kind == Kind::Ping) {
      SendMessage(c, std::vector<uint8_t>(frame.payload.begin(), frame.payload.end()), wire::opcode::kPong);
    }
    pos += frame.consumed;
  }
  if (c.state == Client::State::Dead) return;
  if (pos > 0) {
    std::memmove(c.in.data(), c.in.data() + pos, c.in_len - pos);
    c.in_len -= pos;
  }
}

void LeanWorker::HandleMessage(Client& c, const uint8_t* data, std::size_t size) { HandleReport(c, data, size, 0); }

void LeanWorker::HandleReport(Client& c, const uint8_t* data, std::size_t size, int depth) {
  HeadReader in(std::span<const uint8_t>(data, size));
  uint8_t major = 0;
  uint64_t pairs = 0;
  if (!in.Head(major, pairs) || major != 5) return;
  std::string_view op, req;
  std::optional<int64_t> echoed, sent;
  std::size_t msgs = 0;  // where the batch's array starts, 0 when there is none
  for (uint64_t i = 0; i < pairs; ++i) {
    std::string_view key;
    if (!in.Text(key)) return;
    if (key == room_key::kOp) {
      if (!in.Text(op)) return;
    } else if (key == room_key::kReq) {
      if (!in.Text(req)) return;
    } else if (key == room_key::kTime) {
      int64_t t = 0;
      if (!in.Int(t)) return;
      echoed = t;
    } else if (key == room_key::kData) {
      uint8_t inner = 0;
      if (in.PeekMajor(inner) && inner == 5) {
        uint64_t entries = 0;
        in.Head(inner, entries);
        for (uint64_t k = 0; k < entries; ++k) {
          std::string_view data_key;
          if (!in.Text(data_key)) return;
          int64_t t = 0;
          if (data_key == "t" && in.Int(t)) {
            sent = t;
          } else if (data_key != "t" && !in.Skip(kMaxDepth)) {
            return;
          }
        }
      } else if (!in.Skip(kMaxDepth)) {
        return;
      }
    } else if (key == room_key::kMsgs) {
      msgs = in.pos();
      if (!in.Skip(kMaxDepth)) return;
    } else if (!in.Skip(kMaxDepth)) {
      return;
    }
  }
  const auto record = [&](int64_t now_us, uint32_t us) {
    if (!shared_.measuring.load(std::memory_order_relaxed)) return;
    c.samples.push_back(us);  // counted when harvested: no counter shared by the load threads
    c.sample_ms.push_back(static_cast<uint32_t>(now_us / 1000));
  };
  if (op == room_op::kEvent) {
    const int64_t now = NowUs();
    if (sent) record(now, static_cast<uint32_t>(static_cast<int32_t>(now) - static_cast<int32_t>(*sent)));
  } else if (op == room_op::kBatch && msgs && depth == 0) {
    HeadReader list(std::span<const uint8_t>(data + msgs, size - msgs));
    uint64_t items = 0;
    if (!list.Head(major, items) || major != wire::cbor_major::kArray) return;
    for (uint64_t i = 0; i < items; ++i) {
      const std::size_t start = list.pos();
      if (!list.Skip(kMaxDepth)) return;
      HandleReport(c, data + msgs + start, list.pos() - start, depth + 1);
    }
  } else if (op == room_op::kPong) {
    if (shared_.phase.load(std::memory_order_relaxed) != Phase::Ping) return;
    const int64_t now = NowUs();
    record(now, static_cast<uint32_t>(now - c.ping_sent_us));
    c.ping_sent_us = now;
    std::vector<uint8_t> ping;
    ping.push_back(0xA3);
    PutText(ping, room_key::kId);
    PutInt(ping, c.next_id++);
    PutText(ping, room_key::kOp);
    PutText(ping, room_op::kPing);
    PutText(ping, room_key::kTime);
    PutInt(ping, c.ping_sent_us / 1000);
    SendMessage(c, ping);
  } else if (op == room_op::kConnected) {
    c.greeted = true;
    shared_.connected++;
  } else if (op == room_op::kJoined) {
    shared_.joined++;
  } else if (op == room_op::kError && (req == room_op::kCreate || req == room_op::kJoin)) {
    shared_.failures++;
  }
}

void LeanWorker::Run() {
  ConnectAll();
  Phase seen = Phase::Connect;
  epoll_event events[256];
  while (true) {
    const Phase phase = shared_.phase.load();
    if (phase == Phase::Stop) break;
    if (phase != seen) {
      seen = phase;
      if (phase == Phase::Events) StartSchedule(NowUs());
      for (auto& cp : clients_) {
        Client& c = *cp;
        if (c.state != Client::State::Open) continue;
        std::vector<uint8_t> message;
        if (phase == Phase::Create && c.creator()) {
          message.push_back(0xA8);
          PutText(message, room_key::kEmptyTtl);
          PutInt(message, 60000);
          PutText(message, room_key::kId);
          PutInt(message, c.next_id++);
          PutText(message, room_key::kMax);
          PutInt(message, 4);
          PutText(message, room_key::kName);
          PutText(message, c.RoomName());
          PutText(message, room_key::kOp);
          PutText(message, room_op::kCreate);
          PutText(message, room_key::kOpen);
          PutBool(message, true);
          PutText(message, room_key::kPlayerTtl);
          PutInt(message, 60000);
          PutText(message, room_key::kVisible);
          PutBool(message, false);
        } else if (phase == Phase::Join && !c.creator()) {
          message.push_back(0xA3);
          PutText(message, room_key::kId);
          PutInt(message, c.next_id++);
          PutText(message, room_key::kName);
          PutText(message, c.RoomName());
          PutText(message, room_key::kOp);
          PutText(message, room_op::kJoin);
        } else if (phase == Phase::Ping) {
          c.ping_sent_us = NowUs();
          message.push_back(0xA3);
          PutText(message, room_key::kId);
          PutInt(message, c.next_id++);
          PutText(message, room_key::kOp);
          PutText(message, room_op::kPing);
          PutText(message, room_key::kTime);
          PutInt(message, c.ping_sent_us / 1000);
        }
        if (!message.empty()) SendMessage(c, message);
      }
    }
    int64_t wait_us = 1000;
    if (phase == Phase::Events) {
      const int64_t next_due = std::min(SendAllDue(NowUs()), NowUs() + wait_us);
      wait_us = shared_.spin ? 0 : std::max<int64_t>(0, next_due - NowUs());
    }
    paused = phase == Phase::Idle;
    // Sleeps on the sockets until the next event is due (a millisecond at most), so the
    // load threads take the CPU they need and leave the rest to the server.
    const timespec timeout{0, static_cast<long>(wait_us * 1000)};
    const int64_t wake_due_us = NowUs() + wait_us;
    const int n = epoll_pwait2(epoll_, events, 256, &timeout, nullptr);
    if (n == 0 && phase == Phase::Events && shared_.measuring.load(std::memory_order_relaxed)) {
      const int64_t now = NowUs();
      NoteMax(shared_.max_wake_lag_us, now - wake_due_us);  // this thread's own lateness
      if (now - wake_due_us >= kLateUs) late_ms_.push_back(static_cast<uint32_t>(now / 1000));
    }
    for (int i = 0; i < n; ++i) {
      Client& c = *static_cast<Client*>(events[i].data.ptr);
      if (c.state == Client::State::Dead) continue;
      if (events[i].events & EPOLLOUT) OnWritable(c);
      if (c.state == Client::State::Dead) continue;
      if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
        if (c.state == Client::State::Connecting) {
          OnWritable(c);  // a refused connect shows as an error
          if (c.state == Client::State::Dead) continue;
        }
        OnReadable(c);
      }
    }
  }
}

}  // namespace pondra::loadgen
