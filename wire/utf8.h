#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace pondra::wire {

// Number of code points when `text` is valid UTF-8 (no overlongs, no surrogates), else empty.
std::optional<std::size_t> Utf8Length(std::string_view text);

}  // namespace pondra::wire
