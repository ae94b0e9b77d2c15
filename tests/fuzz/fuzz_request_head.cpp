// libFuzzer target: the hand-written reader of the common HTTP request head against Beast's
// parser, which takes every request the hand reader passes on. Wherever the hand reader says a
// head is complete, Beast must read the same head from the same bytes: method, target, version,
// whether the connection stays open, the body's length and the fields the server reads. And
// where the hand reader still waits for more, Beast must not have found a whole head.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "http/header_text.h"
#include "http/request_head.h"

// Says which part the two readers disagree on, then stops the run.
#define DISAGREE(what)                                    \
  do {                                                    \
    std::fprintf(stderr, "readers disagree: %s\n", what); \
    __builtin_trap();                                     \
  } while (false)

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using pondra::server::HeadScan;
using pondra::server::RequestHead;

// The first field of that name, without the spaces round it, as the hand reader keeps it.
std::string_view FirstField(const http::request<http::empty_body>& request, std::string_view name) {
  for (const auto& field : request)
    if (pondra::server::SameIgnoringCase(field.name_string(), name)) return pondra::server::TrimSpace(field.value());
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RequestHead head;
  const HeadScan scan = ScanRequestHead(bytes, head);
  if (scan == HeadScan::Unusual) return 0;  // left to Beast itself

  http::request_parser<http::empty_body> parser;
  parser.eager(false);
  parser.header_limit(8 * 1024);
  parser.body_limit(boost::none);  // the session sets its own limit on what either reader found
  beast::error_code ec;
  const std::size_t fed = scan == HeadScan::Complete ? head.head_bytes : size;
  std::size_t used = 0;
  while (!ec && used < fed && !parser.is_header_done()) {
    const std::size_t n = parser.put(boost::asio::buffer(bytes.data() + used, fed - used), ec);
    if (ec == http::error::need_more) {
      ec = {};
      if (n == 0) break;
    }
    used += n;
  }
  if (scan == HeadScan::Incomplete) {
    if (!ec && parser.is_header_done()) DISAGREE("Beast read a whole head where the hand reader waits for more");
    return 0;
  }
  if (ec) DISAGREE(ec.message().c_str());
  if (!parser.is_header_done() || used != head.head_bytes) DISAGREE("the head's end");
  const auto& request = parser.get();
  if (request.method_string() != head.method) DISAGREE("method");
  if (request.target() != head.target) DISAGREE("target");
  if (request.version() != head.version) DISAGREE("version");
  if (request.keep_alive() != head.keep_alive) DISAGREE("keep-alive");
  if (parser.content_length().value_or(0) != head.content_length) DISAGREE("content length");
  if (head.authorization != FirstField(request, "authorization")) DISAGREE("authorization");
  if (head.accept_encoding != FirstField(request, "accept-encoding")) DISAGREE("accept-encoding");
  if (head.if_none_match != FirstField(request, "if-none-match")) DISAGREE("if-none-match");
  return 0;
}
