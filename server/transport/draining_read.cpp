#include "transport/draining_read.h"

#include <boost/asio/detail/reactor.hpp>
#include <boost/asio/detail/reactor_op.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>
#include <boost/version.hpp>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace pondra::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Asio's reactor interface is internal and changes between releases: the draining read is built
// for the release it was written against (Debian 12's 1.81); any other reads as asio's own.
#if BOOST_VERSION / 100 == 1081 && defined(BOOST_ASIO_HAS_EPOLL) && !defined(BOOST_ASIO_HAS_IO_URING_AS_DEFAULT) && \
    defined(TCP_INQ)

namespace {

// The socket's reactor state is not public; a member pointer formed in a derived class reaches it.
struct SocketAccess : tcp::socket {
  static auto& Implementation(tcp::socket& socket) { return (socket.*(&SocketAccess::impl_)).get_implementation(); }
};

// What the kernel left in the socket after the receive `msg` describes; 1 (go on reading) when
// it did not say.
int LeftInSocket(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_TCP && c->cmsg_type == TCP_CM_INQ && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int left = 0;
      std::memcpy(&left, CMSG_DATA(c), sizeof left);
      return left;
    }
  }
  return 1;
}

}  // namespace

struct DrainingRead::Op final : asio::detail::reactor_op {
  Op() : reactor_op(error_code(), &Perform, &Complete) {}

  // Called by the reactor, on the socket's thread, when it tries the read.
  static status Perform(reactor_op* base) {
    Op* op = static_cast<Op*>(base);
    for (;;) {
      iovec chunk{op->data, op->size};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      msghdr msg{};
      msg.msg_iov = &chunk;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(op->fd, &msg, MSG_DONTWAIT);
      if (n > 0) {
        op->ec_ = error_code();
        op->bytes_transferred_ = static_cast<std::size_t>(n);
        // Exhausted: the reactor tries no receive before the socket's next readiness.
        return LeftInSocket(msg) == 0 ? done_and_exhausted : done;
      }
      if (n == 0) {
        op->ec_ = asio::error::eof;
        op->bytes_transferred_ = 0;
        return done;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return not_done;
      op->ec_ = error_code(errno, asio::error::get_system_category());
      op->bytes_transferred_ = 0;
      return done;
    }
  }

  // `owner` is null when the reactor drops the read at shutdown: then the handler is not called.
  static void Complete(void* owner, asio::detail::operation* base, const error_code&, std::size_t) {
    Op* op = static_cast<Op*>(base);
    std::shared_ptr<void> keep = std::move(op->keep);  // may hold the owner of `op` itself
    const error_code ec = op->ec_;
    const std::size_t n = op->bytes_transferred_;
    if (owner != nullptr) op->handler(op->target, ec, n);
  }

  int fd = -1;
  void* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<void> keep;
  void* target = nullptr;
  Handler handler = nullptr;
  asio::execution_context* context = nullptr;
  asio::detail::reactor* reactor = nullptr;
};

DrainingRead::DrainingRead() : op_(std::make_unique<Op>()) {}
DrainingRead::~DrainingRead() = default;

void DrainingRead::Prepare(tcp::socket& socket) {
  const int on = 1;
  ::setsockopt(socket.native_handle(), SOL_TCP, TCP_INQ, &on, sizeof on);  // without it: asio's own reads
}

void DrainingRead::Start(tcp::socket& socket, void* data, std::size_t size, std::shared_ptr<void> keep, void* target,
                         Handler handler) {
  Op& op = *op_;
  asio::execution_context& context = asio::query(socket.get_executor(), asio::execution::context);
  if (op.context != &context) {  // the socket moved to another thread's reactor
    op.context = &context;
    op.reactor = &asio::use_service<asio::detail::reactor>(context);
  }
  error_code ignored;
  if (!socket.non_blocking()) socket.non_blocking(true, ignored);
  auto& implementation = SocketAccess::Implementation(socket);
  op.ec_ = error_code();
  op.bytes_transferred_ = 0;
  op.fd = implementation.socket_;
  op.data = data;
  op.size = size;
  op.keep = std::move(keep);
  op.target = target;
  op.handler = handler;
  op.reactor->start_op(asio::detail::reactor::read_op, implementation.socket_, implementation.reactor_data_, &op,
                       /*is_continuation=*/true, /*allow_speculative=*/true);
}

#else  // another reactor: asio's own reads

struct DrainingRead::Op {};

DrainingRead::DrainingRead() = default;
DrainingRead::~DrainingRead() = default;

void DrainingRead::Prepare(tcp::socket&) {}

void DrainingRead::Start(tcp::socket& socket, void* data, std::size_t size, std::shared_ptr<void> keep, void* target,
                         Handler handler) {
  socket.async_read_some(asio::buffer(data, size), [keep = std::move(keep), target, handler](
                                                       const error_code& ec, std::size_t n) { handler(target, ec, n); });
}

#endif

}  // namespace pondra::server
