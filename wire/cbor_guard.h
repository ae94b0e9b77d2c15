#pragma once
// A cheap pre-check of untrusted CBOR before the full decoder sees it: one well-formed item,
// no trailing bytes, bounded nesting, no tags, no indefinite lengths, no negative integer below
// -2^63 (which no 64-bit integer holds). The full decoder recurses per nesting level, so this
// check is what keeps a hostile frame from exhausting the stack.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pondra::wire {

enum class CborVerdict {
  kAcceptable,
  kMalformed,    // not one well-formed item: cut short, trailing bytes, reserved heads, indefinite lengths
  kTooDeep,      // arrays and maps nested deeper than asked
  kUnsupported,  // well-formed, but a tag, an integer below -2^63 or a simple value other than false, true, null
};

CborVerdict CheckCbor(std::span<const uint8_t> data, std::size_t max_depth);
bool IsAcceptableCbor(std::span<const uint8_t> data, std::size_t max_depth);

}  // namespace pondra::wire
