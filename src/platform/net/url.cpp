/*
 * Splits a URL into scheme, host, port and target in one left-to-right pass, and encodes text for
 * use in a path. ParseUrl gives up with nullopt at the first part it cannot accept, so a caller
 * never receives a half-filled Url.
 */
#include "url.h"

namespace pondra::net {

std::optional<Url> ParseUrl(const std::string& text) {
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  Url url;
  url.scheme = text.substr(0, scheme_end);
  if (url.scheme != "http" && url.scheme != "ws") return std::nullopt;
  const std::size_t host_start = scheme_end + 3;
  // The first slash after the scheme ends the authority; without one the target becomes "/" and
  // the rest of the text is the authority.
  const std::size_t path_start = text.find('/', host_start);
  std::string authority = text.substr(host_start, path_start == std::string::npos ? std::string::npos : path_start - host_start);
  url.target = path_start == std::string::npos ? "/" : text.substr(path_start);
  url.port = 80;
  std::size_t colon = authority.rfind(':');
  if (!authority.empty() && authority.front() == '[') {  // [::1]:port
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    url.host = authority.substr(1, close - 1);
    // In "[::1]:8080" the bracket closes at index 4, so the host is "::1" and the port's colon is
    // index 5; the colons inside the brackets are not mistaken for it.
    colon = authority.size() > close + 1 && authority[close + 1] == ':' ? close + 1 : std::string::npos;
  } else {
    url.host = authority.substr(0, colon);
  }
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    // At most five digits reach stoi, so it can neither throw nor overflow; 70000 passes here and
    // fails the range check below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int value = std::stoi(port);
    if (value == 0 || value > 65535) return std::nullopt;
    url.port = static_cast<uint16_t>(value);
  }
  if (url.host.empty()) return std::nullopt;
  return url;
}

std::string PercentEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

}  // namespace pondra::net
