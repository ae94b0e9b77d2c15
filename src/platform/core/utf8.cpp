#include "platform/core/utf8.h"

#include <vector>

namespace pondra {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Continuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) { return b >= low && b <= high; }

// How many bytes from `at` belong to one character, well-formed or not: the well-formed length,
// else the longest start of a sequence that could still have been one (at least 1), so that a
// cut-off character becomes one replacement, not several.
std::size_t Scan(std::string_view text, std::size_t at, bool& wellFormed) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  wellFormed = true;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    wellFormed = false;
    return 1;
  }
  std::size_t k = 1;
  for (; k < length && at + k < text.size(); ++k)
    if (!(k == 1 ? Continuation(byte(k), low, high) : Continuation(byte(k)))) break;
  wellFormed = k == length;
  return k;
}
}  // namespace

std::size_t Utf8CharacterBytes(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  bool wellFormed = false;
  std::size_t n = Scan(text, at, wellFormed);
  return wellFormed ? n : 0;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool wellFormed = false;
    std::size_t n = Scan(text, i, wellFormed);
    if (wellFormed)
      out.append(text.substr(i, n));
    else
      out.append(kReplacement);
    i += n;
  }
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    bool wellFormed = false;
    i += Scan(text, i, wellFormed);
  }
  return count;
}

std::string Utf8Prefix(std::string_view text, std::size_t maxCharacters) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < maxCharacters; ++count) {
    bool wellFormed = false;
    end += Scan(text, end, wellFormed);
  }
  return std::string(text.substr(0, end));
}

std::string EllipsizeToWidth(std::string_view text, int maxWidth, const std::function<int(const std::string&)>& widthOf) {
  static const std::string kEllipsis = "\xE2\x80\xA6";  // U+2026
  std::string whole(text);
  if (widthOf(whole) <= maxWidth) return whole;
  std::vector<std::size_t> ends;  // byte ends of the first 1, 2, ... characters
  for (std::size_t i = 0; i < text.size();) {
    bool wellFormed = false;
    i += Scan(text, i, wellFormed);
    ends.push_back(i);
  }
  auto candidate = [&](std::size_t characters) {
    std::string start(text.substr(0, characters == 0 ? 0 : ends[characters - 1]));
    while (!start.empty() && start.back() == ' ') start.pop_back();
    return start + kEllipsis;
  };
  // The widest start that fits: widths grow with every character added.
  std::size_t fits = 0, tooWide = ends.size();
  if (widthOf(candidate(0)) > maxWidth) return "";
  while (tooWide - fits > 1) {
    std::size_t mid = (fits + tooWide) / 2;
    if (widthOf(candidate(mid)) <= maxWidth)
      fits = mid;
    else
      tooWide = mid;
  }
  return candidate(fits);
}

}  // namespace pondra
