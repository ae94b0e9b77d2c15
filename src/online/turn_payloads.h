#pragma once
// The two payloads that travel in the "move" of the turn events, written field by field with
// integers little-endian, so every phone reads the same bytes the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondra {

using MoveBytes = std::vector<std::uint8_t>;

// A die roll: the value as a little-endian signed 32-bit integer (6 is 06 00 00 00).
struct DiceValue {
  std::int32_t Dice1 = 0;
  MoveBytes Serialize() const;
  // Reads the first four bytes; extra bytes are ignored, a shorter array is no value.
  static std::optional<DiceValue> Desserialize(const MoveBytes& data);
};

// A tapped token: the UTF-8 length of its name in 7-bit groups (low group first, high bit set
// when another byte follows), the name, then its path index before the move as a little-endian
// signed 32-bit integer. "Token_1" at index 5 is 07 54 6F 6B 65 6E 5F 31 05 00 00 00.
struct Token {
  std::string TokenName;
  std::int32_t TokenIndex = 0;
  MoveBytes Serialize() const;
  // No value for a short array or a length that runs past the end (or past 32 bits).
  static std::optional<Token> Desserialize(const MoveBytes& data);
};

}  // namespace pondra
