#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace pondra {

// How deep arrays and objects may nest in JSON the game reads from files and typed commands. The
// engine's tree walks and the JSON library's copy, compare and print recurse once per level, so
// a document nested thousands deep would overflow the stack; the game's own templates nest 12.
inline constexpr int kMaxJsonNesting = 100;

// what(): "nested deeper than 100 levels"; `line` is where the limit is passed (from 1).
struct JsonTooDeep : std::runtime_error {
  JsonTooDeep(int maxDepth, int atLine);
  int line;
};

// Parses `text` like nlohmann::json::parse (a parse_error for malformed text), but first refuses
// text nested deeper than `maxDepth` with JsonTooDeep.
nlohmann::json ParseBoundedJson(std::string_view text, int maxDepth = kMaxJsonNesting);

}  // namespace pondra
