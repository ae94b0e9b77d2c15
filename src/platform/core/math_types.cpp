/*
 * Converts colours to and from hex text, accepting both letter cases and six or eight digits, and
 * writing eight upper-case digits.
 */
#include "platform/core/math_types.h"

#include <cstdio>

namespace pondra {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool Color::Parse(const std::string& text, Color& out) {
  out = Color{};
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  std::uint8_t parts[4] = {255, 255, 255, 255};
  // Reads one digit pair per step. "#FF8000" gives 255, 128, 0 at i = 0, 2, 4 and leaves alpha at
  // its preset 255.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    parts[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  out = {parts[0], parts[1], parts[2], parts[3]};
  return true;
}

std::string Color::ToHex() const {
  // Room for '#', eight digits and the terminating zero.
  char buf[10];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", r, g, b, a);
  return buf;
}

}  // namespace pondra
