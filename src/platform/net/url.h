#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pondra::net {

struct Url {
  std::string scheme;  // "http" or "ws"
  std::string host;
  uint16_t port = 0;
  std::string target;  // path and query, at least "/"
};

// Parses "http://host:port/path?query" and "ws://...". Only plain (non-TLS) schemes.
std::optional<Url> ParseUrl(const std::string& text);
// Percent-encodes everything but unreserved characters, for one path segment.
std::string PercentEncode(const std::string& text);

}  // namespace pondra::net
