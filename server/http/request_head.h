#pragma once
// The head of the common HTTP/1.x request (a GET or a PUT with a Content-Length, kept alive or
// closed), read by hand so the usual request costs no parser built for it. Anything outside
// that narrow form is "unusual" and left, bytes untouched, to the full parser, which then
// answers it as it always has (bad requests, chunked bodies, upgrades, size limits).
#include <cstddef>
#include <string_view>

namespace pondra::server {

// Heads longer than this are left to the full parser, whose own limit is larger.
constexpr std::size_t kMaxScannedHead = 4096;

struct RequestHead {
  std::string_view method;  // uppercase letters only
  std::string_view target;
  std::string_view authorization;  // first of each, trimmed; empty when absent
  std::string_view accept_encoding;
  std::string_view if_none_match;
  std::size_t head_bytes = 0;  // the request line through the blank line
  std::size_t content_length = 0;
  unsigned version = 11;  // 10 or 11
  bool keep_alive = true;
};

enum class HeadScan {
  Complete,    // `head` describes the request at the start of the bytes
  Incomplete,  // every byte so far fits the common form: wait for more
  Unusual,     // not the common form (or not a request at all): for the full parser
};

// Reads the request head at the start of `bytes`; the views in `head` point into `bytes`.
// A prefix is judged as soon as it leaves the common form, so garbage is handed on at once.
HeadScan ScanRequestHead(std::string_view bytes, RequestHead& head);

}  // namespace pondra::server
