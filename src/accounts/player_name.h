#pragma once
// The name the other players see (the record's "UserName"): 1 to 12 characters, no spaces
// around it, no control characters. The record server refuses any other.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pondra {

inline constexpr std::size_t kMaxPlayerNameChars = 12;  // as the name fields of the match set-up

// A name typed by the player, trimmed of the spaces around it; nothing, with the player's
// message in `why`, when it is empty, longer than 12 characters or holds a control character.
std::optional<std::string> CheckPlayerName(std::string_view typed, std::string& why);

// A name from elsewhere (an account's login name, an older record's) made to fit: control
// characters out, trimmed, cut to 12 characters; "" when nothing is left.
std::string FitPlayerName(std::string_view name);

}  // namespace pondra
