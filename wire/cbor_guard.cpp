#include "wire/cbor_guard.h"

#include <limits>
#include <vector>

#include "wire/cbor_head.h"

namespace pondra::wire {

CborVerdict CheckCbor(std::span<const uint8_t> data, std::size_t max_depth) {
  std::vector<uint64_t> pending;  // items still expected at each open array/map level
  pending.reserve(8);
  HeadReader in(data);
  uint64_t expected = 1;  // the top level holds exactly one item
  while (true) {
    if (expected == 0) {
      if (pending.empty()) return in.AtEnd() ? CborVerdict::kAcceptable : CborVerdict::kMalformed;
      expected = pending.back();
      pending.pop_back();
      continue;
    }
    --expected;
    const std::size_t start = in.pos();
    uint8_t major = 0;
    uint64_t arg = 0;
    if (!in.Head(major, arg)) return CborVerdict::kMalformed;  // the end, a reserved width or an indefinite length
    std::span<const uint8_t> skipped;
    switch (major) {
      case cbor_major::kUnsigned: break;
      case cbor_major::kNegative:
        if (arg > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return CborVerdict::kUnsupported;  // below -2^63
        break;
      case cbor_major::kBytes:
      case cbor_major::kText:
        if (!in.Take(arg, skipped)) return CborVerdict::kMalformed;
        break;
      case cbor_major::kArray:
      case cbor_major::kMap: {
        const uint64_t items = major == cbor_major::kMap ? arg * 2 : arg;
        if (major == cbor_major::kMap && arg > data.size()) return CborVerdict::kMalformed;  // guards the doubling too
        if (items > in.left()) return CborVerdict::kMalformed;                               // every item needs a byte at least
        if (items == 0) break;
        if (pending.size() + 1 > max_depth) return CborVerdict::kTooDeep;
        pending.push_back(expected);
        expected = items;
        break;
      }
      case cbor_major::kTag: return CborVerdict::kUnsupported;  // tags carry nothing this protocol uses
      default: {
        // false, true, null and the three float widths only
        const std::size_t width = in.pos() - start - 1;
        const bool simple = width == 0 && (arg == 20 || arg == 21 || arg == 22);
        if (!simple && width != 2 && width != 4 && width != 8) return CborVerdict::kUnsupported;
        break;
      }
    }
  }
}

bool IsAcceptableCbor(std::span<const uint8_t> data, std::size_t max_depth) {
  return CheckCbor(data, max_depth) == CborVerdict::kAcceptable;
}

}  // namespace pondra::wire
