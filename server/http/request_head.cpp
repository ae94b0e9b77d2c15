/*
 * Reads a request head in one forward pass, leaving the caller's bytes as they are. Each call
 * builds a fresh Scanner, so nothing is remembered between calls and an Incomplete head is read
 * again from its first byte once more has arrived. Scan moves a single position over the request
 * line, the fields and the blank line, while Expect matches the fixed text between them. Fields of
 * the result are filled as they are met, so it may be used only after Complete.
 */
#include "http/request_head.h"

#include <cstring>

#include "http/header_text.h"

namespace pondra::server {
namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the NUL that ends its list, so a NUL byte must be ruled out first or it
  // would pass as a token character.
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (above
// 0x7e).
bool IsValueChar(char c) { return (c >= 0x20 && c <= 0x7e) || c == '\t'; }

// Walks the bytes; running out of them is Incomplete, any byte outside the form Unusual.
class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : bytes_(bytes.substr(0, kMaxScannedHead)), whole_(bytes.size()) {}

  HeadScan Scan(RequestHead& head) {
    head = RequestHead{};
    std::size_t start = at_;
    while (More() && Peek() >= 'A' && Peek() <= 'Z') ++at_;
    if (!More()) return OutOfBytes();
    // The loop stops at the first byte that is not an uppercase letter, so "get /" gives an empty
    // method and is Unusual at once.
    if (at_ == start || at_ - start > 16 || Peek() != ' ') return HeadScan::Unusual;
    head.method = bytes_.substr(start, at_ - start);
    ++at_;
    start = at_;
    while (More() && Peek() > 0x20 && Peek() < 0x7f) ++at_;
    if (!More()) return OutOfBytes();
    if (at_ == start || Peek() != ' ') return HeadScan::Unusual;
    head.target = bytes_.substr(start, at_ - start);
    ++at_;
    if (const auto r = Expect("HTTP/1."); r != HeadScan::Complete) return r;
    if (!More()) return OutOfBytes();
    if (Peek() != '0' && Peek() != '1') return HeadScan::Unusual;
    head.version = Peek() == '1' ? 11 : 10;
    ++at_;
    if (const auto r = Expect("\r\n"); r != HeadScan::Complete) return r;

    // Of the fields the router reads the first counts: a value seen, even an empty one, points
    // into the bytes, one not seen has no data.
    bool seen_length = false;
    bool seen_connection = false;
    bool close = false;
    bool keep_alive = false;
    for (;;) {
      if (!More()) return OutOfBytes();
      if (Peek() == '\r') {
        if (const auto r = Expect("\r\n"); r != HeadScan::Complete) return r;
        break;
      }
      start = at_;
      while (More() && IsTokenChar(Peek())) ++at_;
      if (!More()) return OutOfBytes();
      // No space may stand before the colon, and a folded line, which starts with a space, gives
      // an empty name; both are Unusual.
      if (at_ == start || Peek() != ':') return HeadScan::Unusual;
      const std::string_view name = bytes_.substr(start, at_ - start);
      ++at_;
      start = at_;
      while (More() && IsValueChar(Peek())) ++at_;
      if (!More()) return OutOfBytes();
      const std::string_view value = TrimSpace(bytes_.substr(start, at_ - start));
      // The value ended at the first byte it cannot hold, which must be the CR of a CR LF pair; a
      // bare LF is Unusual.
      if (const auto r = Expect("\r\n"); r != HeadScan::Complete) return r;

      if (SameIgnoringCase(name, "content-length")) {
        // Nine digits keep the largest length at 999999999, which fits even a 32-bit size_t. A
        // repeated field is refused even if both values agree.
        if (seen_length || value.empty() || value.size() > 9) return HeadScan::Unusual;
        for (const char c : value) {
          if (c < '0' || c > '9') return HeadScan::Unusual;
          // "42" goes 0, then 4, then 4 * 10 + 2 = 42.
          head.content_length = head.content_length * 10 + static_cast<std::size_t>(c - '0');
        }
        seen_length = true;
      } else if (SameIgnoringCase(name, "connection")) {
        if (seen_connection) return HeadScan::Unusual;
        seen_connection = true;
        close = SameIgnoringCase(value, "close");
        keep_alive = SameIgnoringCase(value, "keep-alive");
        if (!close && !keep_alive) return HeadScan::Unusual;  // a list, or an upgrade
      } else if (SameIgnoringCase(name, "transfer-encoding") || SameIgnoringCase(name, "upgrade") ||
                 SameIgnoringCase(name, "proxy-connection")) {
        return HeadScan::Unusual;
      } else if (head.authorization.data() == nullptr && SameIgnoringCase(name, "authorization")) {
        head.authorization = value;
      } else if (head.accept_encoding.data() == nullptr && SameIgnoringCase(name, "accept-encoding")) {
        head.accept_encoding = value;
      } else if (head.if_none_match.data() == nullptr && SameIgnoringCase(name, "if-none-match")) {
        head.if_none_match = value;
      }
    }
    head.head_bytes = at_;
    // Without a Connection field both flags are false, so version 11 stays open and version 10
    // closes.
    head.keep_alive = head.version == 11 ? !close : keep_alive;
    return HeadScan::Complete;
  }

 private:
  bool More() const { return at_ < bytes_.size(); }
  char Peek() const { return bytes_[at_]; }
  // Out of bytes: more may come, unless the head is already as long as this reader takes.
  HeadScan OutOfBytes() const { return whole_ >= kMaxScannedHead ? HeadScan::Unusual : HeadScan::Incomplete; }

  // `text` next (Complete), a prefix of it and then the end (Incomplete), or else Unusual.
  HeadScan Expect(std::string_view text) {
    for (const char c : text) {
      if (!More()) return OutOfBytes();
      if (Peek() != c) return HeadScan::Unusual;
      ++at_;
    }
    return HeadScan::Complete;
  }

  std::string_view bytes_;
  // The size before the cut to kMaxScannedHead: it tells OutOfBytes whether the view ended because
  // the bytes did or because of the cut.
  std::size_t whole_;
  std::size_t at_ = 0;
};

}  // namespace

HeadScan ScanRequestHead(std::string_view bytes, RequestHead& head) { return Scanner(bytes).Scan(head); }

}  // namespace pondra::server
