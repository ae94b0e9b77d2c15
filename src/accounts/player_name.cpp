#include "accounts/player_name.h"

#include <algorithm>

#include "platform/core/utf8.h"

namespace pondra {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// C0 and C1 controls and DEL, by code point (C1 controls are the two bytes C2 80 to C2 9F).
bool ControlAt(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return true;
  return c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}
}  // namespace

std::optional<std::string> CheckPlayerName(std::string_view typed, std::string& why) {
  const std::string_view name = Trimmed(typed);
  if (name.empty()) {
    why = "Type a name of 1 to 12 characters.";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t bytes = Utf8CharacterBytes(name, i);
    if (bytes == 0 || ControlAt(name, i)) {
      why = "A name cannot hold control characters.";
      return std::nullopt;
    }
    i += bytes;
  }
  if (Utf8Length(name) > kMaxPlayerNameChars) {
    why = "A name has at most 12 characters.";
    return std::nullopt;
  }
  return std::string(name);
}

std::string FitPlayerName(std::string_view name) {
  const std::string valid = ValidUtf8(name);
  std::string kept;
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t bytes = std::max<std::size_t>(1, Utf8CharacterBytes(valid, i));
    if (!ControlAt(valid, i)) kept.append(valid, i, bytes);
    i += bytes;
  }
  const std::string cut = Utf8Prefix(Trimmed(kept), kMaxPlayerNameChars);
  return std::string(Trimmed(cut));
}

}  // namespace pondra
