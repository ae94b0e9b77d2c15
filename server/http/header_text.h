#pragma once
// Small text rules of HTTP header fields, shared by the hand reader and the hand writer.
#include <string_view>

namespace pondra::server {

// Field names and tokens compare without regard to ASCII case.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A field value without the spaces and tabs round it.
inline std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether a Transfer-Encoding value ends with "chunked": the only coding that says where a
// request's body ends. `value` is the last such field of the request (its codings in order).
inline bool FinalCodingIsChunked(std::string_view value) {
  const auto comma = value.rfind(',');
  std::string_view last = TrimSpace(comma == std::string_view::npos ? value : value.substr(comma + 1));
  if (const auto semicolon = last.find(';'); semicolon != std::string_view::npos) last = TrimSpace(last.substr(0, semicolon));
  return SameIgnoringCase(last, "chunked");
}

}  // namespace pondra::server
