#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pondra {

// Every text of the game is UTF-8. These count and cut text by characters (code points), never
// inside one, and mend broken bytes so that nothing shown, stored or printed is invalid.

// Bytes of the well-formed character starting at `at` (1 to 4), or 0 when the bytes there do
// not start one (a stray continuation byte, an overlong form, a surrogate, a cut-off end).
std::size_t Utf8CharacterBytes(std::string_view text, std::size_t at);
// `text` with each ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
std::string ValidUtf8(std::string_view text);
// Characters in `text`; an ill-formed sequence counts as one, as its replacement would.
std::size_t Utf8Length(std::string_view text);
// The first `maxCharacters` characters of `text` (all of it when shorter).
std::string Utf8Prefix(std::string_view text, std::size_t maxCharacters);
// `text` when `widthOf` finds it at most `maxWidth` wide; else its longest start, cut between
// characters and without trailing spaces, that fits with "…" after it ("" when not even "…" fits).
std::string EllipsizeToWidth(std::string_view text, int maxWidth, const std::function<int(const std::string&)>& widthOf);

}  // namespace pondra
