/*
 * Turns a die roll and a tapped token into byte arrays and back. Both structs share the two
 * integer helpers below, and each reader takes the fields in the order its writer put them. A
 * reader returns no value as soon as a field does not fit, so callers must test the optional
 * first.
 */
#include "online/turn_payloads.h"

namespace pondra {

namespace {
void PutInt32(MoveBytes& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

std::optional<std::int32_t> GetInt32(const MoveBytes& in, std::size_t at) {
  if (in.size() < at + 4) return std::nullopt;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
  return static_cast<std::int32_t>(u);
}
}  // namespace

MoveBytes DiceValue::Serialize() const {
  MoveBytes out;
  PutInt32(out, Dice1);
  return out;
}

std::optional<DiceValue> DiceValue::Desserialize(const MoveBytes& data) {
  auto value = GetInt32(data, 0);
  if (!value) return std::nullopt;
  return DiceValue{*value};
}

MoveBytes Token::Serialize() const {
  MoveBytes out;
  auto length = static_cast<std::uint32_t>(TokenName.size());
  // The body runs at least once, so an empty name still writes a 00 length byte. A 200-byte name
  // gives C8 01: the low seven bits (48) with the high bit set, then 1.
  do {
    auto group = static_cast<std::uint8_t>(length & 0x7F);
    length >>= 7;
    out.push_back(length ? static_cast<std::uint8_t>(group | 0x80) : group);
  } while (length);
  out.insert(out.end(), TokenName.begin(), TokenName.end());
  PutInt32(out, TokenIndex);
  return out;
}

std::optional<Token> Token::Desserialize(const MoveBytes& data) {
  std::uint64_t length = 0;
  std::size_t at = 0;
  for (int shift = 0;; shift += 7) {
    if (at >= data.size() || shift > 28) return std::nullopt;
    const std::uint8_t byte = data[at++];
    length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) break;
  }
  // at is at most data.size() here, so the subtraction cannot wrap, and the name is copied only
  // after this check.
  if (length > data.size() - at) return std::nullopt;
  Token token;
  token.TokenName.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + length));
  auto index = GetInt32(data, at + static_cast<std::size_t>(length));
  if (!index) return std::nullopt;
  token.TokenIndex = *index;
  return token;
}

}  // namespace pondra
