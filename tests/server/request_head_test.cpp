// The hand reader of the common request head: what it takes, what it reads from it, and what it
// leaves to the full parser.
#include "http/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace pondra::server {
namespace {

TEST(RequestHead, ReadsTheCommonRequestAndItsFields) {
  // The second row covers most of the field rules: names match in any case, spaces and tabs around
  // a value are dropped, and of two Authorization lines the first wins, giving "Bearer abc".
  const struct {
    std::string bytes;
    const char* method;
    const char* target;
    const char* authorization;
    // Zero both when the field is absent and when it is written as "000".
    std::size_t content_length;
    // Major times ten plus minor: HTTP/1.1 reads as 11 and HTTP/1.0 as 10.
    unsigned version;
    // The version sets the default, on for 1.1 and off for 1.0, and a Connection field overrides
    // it either way.
    bool keep_alive;
  } cases[] = {
      {"GET /users/a.json HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/users/a.json", "", 0, 11, true},
      {"PUT /users/a.json?auth=t HTTP/1.1\r\nContent-Length: 12\r\nAUTHORIZATION:\t Bearer abc \t\r\n"
       "Authorization: Bearer second\r\n\r\n",
       "PUT", "/users/a.json?auth=t", "Bearer abc", 12, 11, true},
      {"GET / HTTP/1.1\r\nconnection: Close\r\n\r\n", "GET", "/", "", 0, 11, false},
      {"GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", "GET", "/", "", 0, 11, true},
      {"GET / HTTP/1.0\r\n\r\n", "GET", "/", "", 0, 10, false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "GET", "/", "", 0, 10, true},
      {"HEAD /play/x.js HTTP/1.1\r\nContent-Length: 000\r\nX-Empty:\r\n\r\n", "HEAD", "/play/x.js", "", 0, 11, true},
  };
  for (const auto& c : cases) {
    // Bytes after the blank line must neither disturb the scan nor be counted, since a body can
    // arrive in the same read as its head.
    const std::string with_body = c.bytes + "BODY";
    RequestHead head;
    ASSERT_EQ(ScanRequestHead(with_body, head), HeadScan::Complete) << c.bytes;
    EXPECT_EQ(head.method, c.method) << c.bytes;
    EXPECT_EQ(head.target, c.target) << c.bytes;
    EXPECT_EQ(head.authorization, c.authorization) << c.bytes;
    EXPECT_EQ(head.content_length, c.content_length) << c.bytes;
    EXPECT_EQ(head.version, c.version) << c.bytes;
    EXPECT_EQ(head.keep_alive, c.keep_alive) << c.bytes;
    // The count includes the closing blank line, so the body starts at exactly this offset.
    EXPECT_EQ(head.head_bytes, c.bytes.size()) << "the head ends at the blank line, before the body";
  }
  RequestHead head;
  ASSERT_EQ(ScanRequestHead("GET /play/ HTTP/1.1\r\nAccept-Encoding:  gzip, br \r\nIf-None-Match: \"t1\"\r\n\r\n", head),
            HeadScan::Complete);
  // Only the outer spaces go; the one inside the list stays, and the entity tag below keeps its
  // quotes.
  EXPECT_EQ(head.accept_encoding, "gzip, br");
  EXPECT_EQ(head.if_none_match, "\"t1\"");
}

TEST(RequestHead, EveryPrefixOfACommonHeadWaitsForMore) {
  const std::string whole = "PUT /users/a.json HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\n";
  // Starts at the empty input and stops one byte short of the whole, so the longest prefix lacks
  // just the final line feed.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    RequestHead head;
    EXPECT_EQ(ScanRequestHead(whole.substr(0, n), head), HeadScan::Incomplete) << n << " bytes";
  }
  // The 23 bytes before the padding put this string over the limit, while the cut to
  // kMaxScannedHead - 1 stays one byte under it. The same unfinished field is thus worth waiting
  // for below the limit and given up at it.
  const std::string endless = "GET / HTTP/1.1\r\nX-Pad: " + std::string(kMaxScannedHead, 'x');
  RequestHead head;
  EXPECT_EQ(ScanRequestHead(endless.substr(0, kMaxScannedHead - 1), head), HeadScan::Incomplete);
  EXPECT_EQ(ScanRequestHead(endless, head), HeadScan::Unusual) << "as long as the reader takes, and no end";
}

TEST(RequestHead, LeavesAnythingElseToTheFullParserAsSoonAsItShows) {
  const char* cases[] = {
      "get / HTTP/1.1\r\n\r\n",             // lower-case method
      "\x16\x03\x01",                       // not HTTP, judged on its first byte
      "M-SEARCH * HTTP/1.1\r\n\r\n",        // a method beyond capital letters
      "GET  / HTTP/1.1\r\n\r\n",            // two spaces
      "GET /\x7f HTTP/1.1\r\n\r\n",         // a control byte in the target
      "GET /caf\xc3\xa9 HTTP/1.1\r\n\r\n",  // bytes past ASCII
      "GET / HTTP/1.2\r\n\r\n",
      "GET / HTTP/2.0\r\n\r\n",
      "GET / HTTP/1.1\n",
      "GET / HTTP/1.1\r\nHost : x\r\n\r\n",    // a space before the colon
      "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n",  // a folded line
      "GET / HTTP/1.1\r\nX: a\x01\r\n\r\n",    // a control byte in a value
      "GET / HTTP/1.1\r\nX: a\nY: b\r\n\r\n",  // a bare line feed
      "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
      "PUT / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n",
      "PUT / HTTP/1.1\r\nContent-Length: +1\r\n\r\n",
      "PUT / HTTP/1.1\r\nContent-Length: 1234567890\r\n\r\n",  // longer than the reader counts
      "PUT / HTTP/1.1\r\nContent-Length:\r\n\r\n",
      "GET / HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\n\r\n",
      "GET / HTTP/1.1\r\nConnection: close\r\nConnection: close\r\n\r\n",
      "GET / HTTP/1.1\r\nUpgrade: websocket\r\n\r\n",
      "GET / HTTP/1.1\r\nProxy-Connection: close\r\n\r\n",
      "GET / HTTP/1.1\r\n\rX",  // a stray CR where the head ends
  };
  for (const char* bytes : cases) {
    RequestHead head;
    EXPECT_EQ(ScanRequestHead(bytes, head), HeadScan::Unusual) << bytes;
  }
}

}  // namespace
}  // namespace pondra::server
