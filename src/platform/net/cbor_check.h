#pragma once
// Checks an incoming CBOR frame before decoding it: one well-formed item, bounded nesting, no
// tags or indefinite lengths. The decoder recurses per nesting level; this keeps a broken or
// hostile peer from exhausting the stack.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pondra::net {

bool IsAcceptableCbor(std::span<const uint8_t> data, std::size_t max_depth);

}  // namespace pondra::net
