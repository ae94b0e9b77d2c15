// Reads that tell the reactor when they emptied the socket: nothing that arrives afterwards is
// left unread, and the peer's end is read even when it came with the last bytes.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transport/draining_read.h"

namespace pondra::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The server side of a loopback connection, reading with DrainingRead until an error.
struct Reader : std::enable_shared_from_this<Reader> {
  explicit Reader(tcp::socket s) : socket(std::move(s)) { DrainingRead::Prepare(socket); }
  void Read() {
    read.Start(socket, buffer.data(), buffer.size(), shared_from_this(), this,
               [](void* self, const boost::system::error_code& ec, std::size_t n) {
                 auto* reader = static_cast<Reader*>(self);
                 reader->got.append(reader->buffer.data(), n);
                 if (ec) {
                   reader->error = ec;
                 } else {
                   reader->Read();
                 }
               });
  }
  tcp::socket socket;
  DrainingRead read;
  std::vector<char> buffer = std::vector<char>(64);
  std::string got;
  boost::system::error_code error;
};

// Runs `io` until `done`, for at most a few seconds.
bool RunUntil(asio::io_context& io, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    io.restart();
    io.run_one_for(std::chrono::milliseconds(20));
  }
  return done();
}

struct Connection {
  Connection() {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    client.connect(acceptor.local_endpoint());
    reader = std::make_shared<Reader>(acceptor.accept());
  }
  void Send(const std::string& text) { asio::write(client, asio::buffer(text)); }
  asio::io_context io;
  tcp::socket client{io};
  std::shared_ptr<Reader> reader;  // held by its read while one is in progress
};

TEST(DrainingReadTest, BytesThatArriveAfterAReadEmptiedTheSocketAreRead) {
  Connection c;
  c.reader->Read();
  const std::vector<std::string> messages = {"first", "second", std::string(64, 'x') + "tail", "last"};
  std::string sent;
  for (const std::string& message : messages) {
    c.Send(message);
    sent += message;
    ASSERT_TRUE(RunUntil(c.io, [&] { return c.reader->got == sent; })) << "read so far: " << c.reader->got;
  }
  EXPECT_FALSE(c.reader->error);
}

// The last bytes and the end reach the socket together, behind one readiness event: a read that
// took it for empty would never read the end.
TEST(DrainingReadTest, TheEndThatCameWithTheLastBytesIsRead) {
  Connection c;
  c.reader->Read();
  c.Send("hello");
  ASSERT_TRUE(RunUntil(c.io, [&] { return c.reader->got == "hello"; }));
  c.Send("bye");
  c.client.shutdown(tcp::socket::shutdown_send);
  ASSERT_TRUE(RunUntil(c.io, [&] { return bool(c.reader->error); })) << "read so far: " << c.reader->got;
  EXPECT_EQ(c.reader->error, asio::error::eof);
  EXPECT_EQ(c.reader->got, "hellobye");
}

TEST(DrainingReadTest, AResetAfterAnEmptyingReadEndsTheRead) {
  Connection c;
  c.reader->Read();
  c.Send("hello");
  ASSERT_TRUE(RunUntil(c.io, [&] { return c.reader->got == "hello"; }));
  c.client.set_option(asio::socket_base::linger(true, 0));  // close with a reset
  c.client.close();
  ASSERT_TRUE(RunUntil(c.io, [&] { return bool(c.reader->error); }));
  EXPECT_EQ(c.reader->error, asio::error::connection_reset);
}

}  // namespace
}  // namespace pondra::server
