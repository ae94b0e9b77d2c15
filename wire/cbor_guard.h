#pragma once
// A cheap pre-check of untrusted CBOR before the full decoder sees it: one well-formed item,
// no trailing bytes, bounded nesting, no tags, no indefinite lengths, no negative integer below
// -2^63 (which no 64-bit integer holds). The full decoder recurses per nesting level, so this
// check is what keeps a hostile frame from exhausting the stack.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pondra::wire {

bool IsAcceptableCbor(std::span<const uint8_t> data, std::size_t max_depth);

}  // namespace pondra::wire
