// The bytes of HTTP/1.x answers on the wire, kept alive, pipelined and in pieces, and the
// limits of a request (head and body sizes, malformed heads, the idle time), whichever reader
// takes the request. Over real HTTP on loopback.
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <chrono>
#include <string>
#include <vector>

#include "database_file.h"
#include "raw_http.h"
#include "rest_fixture.h"

namespace pondra::testing {
namespace {

using Clock = std::chrono::steady_clock;

// One raw connection: sends bytes as given and reads what comes back.
class Wire {
 public:
  // Without TCP_NODELAY the kernel may hold small sends back and merge them, and Trickle would
  // lose its separate pieces.
  explicit Wire(std::uint16_t port) : fd_(ConnectLoopback(port)) {
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Wire() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  // The server may already have closed the connection. MSG_NOSIGNAL turns that into an error from
  // send instead of a SIGPIPE that would end the test program.
  void Send(const std::string& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Every byte its own send: the server sees the request in as many pieces as it reads.
  void Trickle(const std::string& bytes) const {
    for (const char c : bytes) ::send(fd_, &c, 1, MSG_NOSIGNAL);
  }
  // Reads until `bytes` came, the server closed or `timeout` passed.
  std::string Read(std::size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The deadline covers the whole call, so each poll gets only the time still left and a slow
    // stream of pieces cannot stretch it.
    const auto deadline = Clock::now() + timeout;
    std::string got;
    while (got.size() < bytes && !closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative result an error such as a reset; both count as
      // closed by the server.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      // Up to 64 KiB is taken at once, so the result can be longer than asked for. Surplus bytes
      // then show up in the caller's comparison instead of being cut off.
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Everything until the server closes (within `timeout`); `closed()` tells whether it did.
  std::string ReadToClose(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // No string reaches npos in size, so only the close or the timeout ends the read.
    return Read(std::string::npos, timeout);
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  // Once set it stays set, and later reads return at once with nothing.
  bool closed_ = false;
};

// The layout every plain answer has: status line, the three fixed fields, the answer's own,
// the connection's, the length, the body.
std::string Answer(const std::string& status_line, const std::string& type, const std::string& body,
                   const std::string& fields = "", const std::string& head_body = "") {
  // The default Cache-Control is left out when the answer's own fields bring one, as a picture's
  // do. With "omit" the body is dropped but Content-Length still gives its size, as the answer to
  // a HEAD request needs.
  return status_line + "\r\nServer: pondra-server\r\nContent-Type: " + type + "\r\n" +
         (fields.find("Cache-Control:") == std::string::npos ? "Cache-Control: no-store\r\n" : "") + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + (head_body == "omit" ? "" : body);
}
std::string Json(const std::string& status_line, const std::string& body, const std::string& fields = "") {
  return Answer(status_line, "application/json", body, fields);
}

class HttpWireTest : public RestFixture {
 protected:
  explicit HttpWireTest(const std::function<void(server::ServerSettings&)>& tweak = {}) : RestFixture(tweak) {}
  std::uint16_t Port() { return harness_.server().Port(); }
};

// One request and the exact bytes expected back; the name appears in the failure message.
struct Exchange {
  const char* what;
  std::string request;
  std::string answer;
};

TEST_F(HttpWireTest, AnswersAreTheSameBytesOneByOnePipelinedAndInPieces) {
  const std::string token = GuestToken("ann");
  rest_.SetToken(token);
  ASSERT_TRUE(Put("ann", {{"UserName", "Ann"}}).Ok());
  const std::string record = Raw("GET", "/users/ann.json", "").body;
  ASSERT_NE(record.find("\"Ann\""), std::string::npos) << record;
  const std::string picture = Raw("GET", "/ann/picture?g&width=8&height=8", "").body;
  ASSERT_EQ(picture.substr(1, 3), "PNG");
  const std::string poisoned = GuestToken("poisoned");
  rest_.SetToken(poisoned);
  ASSERT_TRUE(Put("poisoned", {{"UserName", "before"}}).Ok());
  ExecOnDatabaseFile(harness_.server().Settings().db_path,
                     "CREATE TRIGGER full_disk BEFORE UPDATE ON user_records WHEN NEW.key = 'poisoned' "
                     "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  const std::string ann_body = R"({"UserName":"Ann"})";
  const std::string length = std::to_string(ann_body.size());
  ASSERT_EQ(ann_body.size(), 18u);
  const std::string chunked_body = "5\r\n" + ann_body.substr(0, 5) + "\r\nd\r\n" + ann_body.substr(5) + "\r\n0\r\n\r\n";

  const std::vector<Exchange> kept_alive = {
      {"a record", "GET /users/ann.json HTTP/1.1\r\nHost: pondra\r\n\r\n", Json("HTTP/1.1 200 OK", record)},
      {"no record", "GET /users/nobody.json HTTP/1.1\r\nHost: pondra\r\nAccept: */*\r\n\r\n", Json("HTTP/1.1 200 OK", "null")},
      {"no such path", "GET /nowhere?x=1 HTTP/1.1\r\n\r\n", Json("HTTP/1.1 404 Not Found", R"({"error":"not found"})")},
      {"no token", "PUT /users/ann.json HTTP/1.1\r\nContent-Length: " + length + "\r\n\r\n" + ann_body,
       Json("HTTP/1.1 401 Unauthorized", R"({"error":"a bearer token is required"})")},
      {"a failing commit",
       "PUT /users/poisoned.json HTTP/1.1\r\nauthorization:  Bearer " + poisoned + " \r\ncontent-length: " + length + "\r\n\r\n" +
           ann_body,
       Json("HTTP/1.1 503 Service Unavailable", R"({"error":"record not stored"})")},
      {"HEAD", "HEAD /users/ann.json HTTP/1.1\r\n\r\n",
       Answer("HTTP/1.1 405 Method Not Allowed", "application/json", R"({"error":"method not allowed"})", "", "omit")},
      {"HTTP/1.0 kept alive", "GET /healthz HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
       Answer("HTTP/1.0 200 OK", "text/plain; charset=utf-8", "ok\n", "Connection: keep-alive\r\n")},
      {"a picture, its own Cache-Control", "GET /ann/picture?g&width=8&height=8 HTTP/1.1\r\n\r\n",
       Answer("HTTP/1.1 200 OK", "image/png", picture, "Cache-Control: max-age=86400\r\n")},
      {"a method of lower-case letters", "get /healthz HTTP/1.1\r\n\r\n",
       Json("HTTP/1.1 405 Method Not Allowed", R"({"error":"method not allowed"})")},
      {"a folded header", "GET /healthz HTTP/1.1\r\nX-Folded: a\r\n b\r\n\r\n",
       Answer("HTTP/1.1 200 OK", "text/plain; charset=utf-8", "ok\n")},
      {"a chunked body",
       "PUT /users/ann.json HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body,
       Json("HTTP/1.1 200 OK", record)},
      {"a list in Connection", "GET /users/nobody.json HTTP/1.1\r\nConnection: keep-alive, TE\r\nTE: trailers\r\n\r\n",
       Json("HTTP/1.1 200 OK", "null")},
      {"closed after", "GET /users/ann.json HTTP/1.1\r\nConnection: close\r\n\r\n",
       Json("HTTP/1.1 200 OK", record, "Connection: close\r\n")},
  };
  std::string requests, answers;
  for (const auto& e : kept_alive) {
    requests += e.request;
    answers += e.answer;
  }

  {  // one at a time on one connection, which closes after the last
    Wire wire(Port());
    for (const auto& e : kept_alive) {
      wire.Send(e.request);
      EXPECT_EQ(wire.Read(e.answer.size()), e.answer) << e.what;
    }
    EXPECT_EQ(wire.ReadToClose(), "");
    EXPECT_TRUE(wire.closed());
  }
  {  // all in one send
    Wire wire(Port());
    wire.Send(requests);
    EXPECT_EQ(wire.ReadToClose(), answers);
    EXPECT_TRUE(wire.closed());
  }
  {  // a byte at a time
    Wire wire(Port());
    wire.Trickle(requests);
    EXPECT_EQ(wire.ReadToClose(), answers);
  }

  // Answers that end their connection.
  const std::vector<Exchange> closing = {
      {"HTTP/1.0", "GET /users/nobody.json HTTP/1.0\r\n\r\n", Json("HTTP/1.0 200 OK", "null")},
      {"an upgrade elsewhere",
       "GET /elsewhere HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       Json("HTTP/1.1 404 Not Found", R"({"error":"no WebSocket service here"})", "Connection: close\r\n")},
      {"a body over the limit", "PUT /users/ann.json HTTP/1.1\r\nContent-Length: 16385\r\n\r\n",
       Json("HTTP/1.1 413 Payload Too Large", R"({"error":"body too large"})", "Connection: close\r\n")},
      {"a body over the limit, unusual head",
       "PUT /users/ann.json HTTP/1.1\r\nContent-Length: 16385\r\nX-Folded: a\r\n b\r\n\r\n",
       Json("HTTP/1.1 413 Payload Too Large", R"({"error":"body too large"})", "Connection: close\r\n")},
      {"a body whose last coding is not chunked, and a request hidden in it",
       "PUT /users/ann.json HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nGET /healthz HTTP/1.1\r\n\r\n",
       Json("HTTP/1.1 400 Bad Request", R"({"error":"a request body must end with the chunked transfer coding"})",
            "Connection: close\r\n")},
      {"chunked, then another coding",
       "PUT /users/ann.json HTTP/1.1\r\nTransfer-Encoding: chunked, deflate\r\n\r\n0\r\n\r\nGET /healthz HTTP/1.1\r\n\r\n",
       Json("HTTP/1.1 400 Bad Request", R"({"error":"a request body must end with the chunked transfer coding"})",
            "Connection: close\r\n")},
      {"HTTP/1.0 with a transfer coding, asking to be kept alive",
       "PUT /users/ann.json HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
       "GET /healthz HTTP/1.0\r\n\r\n",
       Json("HTTP/1.0 401 Unauthorized", R"({"error":"a bearer token is required"})")},
  };
  for (const auto& e : closing) {
    Wire wire(Port());
    wire.Send(e.request);
    EXPECT_EQ(wire.ReadToClose(), e.answer) << e.what;
    EXPECT_TRUE(wire.closed()) << e.what;
  }
}

// A refused request must bring no bytes at all and a closed connection. The second half tries
// sizes just inside the limits, so that a refusal of everything could not pass.
TEST_F(HttpWireTest, MalformedAndOversizedRequestsEndTheConnectionUnanswered) {
  const std::string pad(9 * 1024, 'x');
  // The bytes that are not HTTP are given with their length because they contain a zero, at which
  // a plain C string would end.
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"a head over 8 KiB", "GET /healthz HTTP/1.1\r\nX-Pad: " + pad + "\r\n\r\n"},
      {"a head over 8 KiB that never ends", "GET /healthz HTTP/1.1\r\nX-Pad: " + pad},
      {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
      {"HTTP/1.2", "GET /healthz HTTP/1.2\r\n\r\n"},
      {"HTTP/2.0", "GET /healthz HTTP/2.0\r\n\r\n"},
      {"two lengths", "PUT /users/ann.json HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x"},
      {"a bad length", "PUT /users/ann.json HTTP/1.1\r\nContent-Length: 2x\r\n\r\n{}"},
      {"a bare line feed", "GET /healthz HTTP/1.1\nHost: x\r\n\r\n"},
      {"a control byte in a value", std::string("GET /healthz HTTP/1.1\r\nX-A: a\x01z\r\n\r\n")},
      {"a space before the colon", "GET /healthz HTTP/1.1\r\nHost : x\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Wire wire(Port());
    wire.Send(c.request);
    EXPECT_EQ(wire.ReadToClose(), "") << c.what;
    // An empty result alone could also mean that the read timed out; only closed() shows that the
    // server hung up.
    EXPECT_TRUE(wire.closed()) << c.what << ": still open";
  }
  // Heads within the limit are answered however long, and so is a body at the limit.
  for (const std::size_t head : {std::size_t{4000}, std::size_t{4096}, std::size_t{6000}, std::size_t{8000}}) {
    Wire wire(Port());
    const std::string start = "GET /healthz HTTP/1.1\r\nX-Pad: ";
    // The 4 is the line ending plus the empty line, which makes the head exactly as long as
    // stated: for 4096 bytes the start takes 30 and the padding 4062.
    wire.Send(start + std::string(head - start.size() - 4, 'x') + "\r\n\r\n");
    const std::string ok = Answer("HTTP/1.1 200 OK", "text/plain; charset=utf-8", "ok\n");
    EXPECT_EQ(wire.Read(ok.size()), ok) << head << " bytes of head";
  }
  Wire full(Port());
  // 16384 bytes is the most a body may have, one less than the length refused with 413 above. The
  // missing token gives 401 here, which shows that the size was accepted.
  full.Send("PUT /users/ann.json HTTP/1.1\r\nContent-Length: 16384\r\n\r\n" + std::string(16384, ' '));
  const std::string unauthorized = Json("HTTP/1.1 401 Unauthorized", R"({"error":"a bearer token is required"})");
  EXPECT_EQ(full.Read(unauthorized.size()), unauthorized);
}

class HttpIdleTimeTest : public HttpWireTest {
 protected:
  // A short idle time keeps the test quick; each case has to wait it out.
  HttpIdleTimeTest() : HttpWireTest([](server::ServerSettings& s) { s.connections.idle_timeout_ms = 300; }) {}
};

TEST_F(HttpIdleTimeTest, AConnectionSilentOrStuckInAHeadIsDroppedAfterTheIdleTime) {
  const struct {
    const char* what;
    std::string sent;
  } cases[] = {
      {"silent", ""},
      {"half a head", "GET /healthz HTTP/1.1\r\nHo"},
      {"half an unusual head", "GET /healthz HTTP/1.1\r\nX-Folded: a\r\n b"},
      {"half a body", "PUT /users/ann.json HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"a\""},
      {"an answered request, then silence", "GET /healthz HTTP/1.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Wire wire(Port());
    const auto start = Clock::now();
    wire.Send(c.sent);
    const std::string got = wire.ReadToClose(std::chrono::seconds(10));
    EXPECT_TRUE(wire.closed()) << c.what;
    // The margin of 50 ms below the idle time allows for the server having started its count
    // before this clock was read, for instance when the connection was made.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250)) << c.what << ": dropped before its idle time";
    // Only the case with "answered" in its name may receive bytes; the others must be dropped
    // without a word. The check reads the label, so renaming a case can change what is expected of
    // it.
    EXPECT_EQ(got.empty(), std::string(c.what).find("answered") == std::string::npos) << c.what << ": " << got;
  }
  // A head trickling in byte by byte has the idle time for the whole of it, not per byte: it is
  // dropped even though bytes keep coming, long before it reaches the head size limit.
  Wire slow(Port());
  slow.Send("GET /healthz HTTP/1.1\r\nX-Pad: ");
  const auto start = Clock::now();
  std::size_t sent = 0;
  while (!slow.closed() && Clock::now() - start < std::chrono::seconds(10)) {
    slow.Send("x");
    ++sent;
    // The wait of up to 2 ms also paces the loop. Some 150 bytes go out in 300 ms, far fewer than
    // the size limit, while a timer restarted by each byte would never run out.
    EXPECT_EQ(slow.Read(1, std::chrono::milliseconds(2)), "");  // waits for the close, briefly
  }
  EXPECT_TRUE(slow.closed());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  // 8000 lies below the 8 KiB limit for a head, so staying under it rules out the size as the
  // reason for the close.
  EXPECT_LT(sent, 8000u) << "closed by the size limit, not the idle time";
}

}  // namespace
}  // namespace pondra::testing
