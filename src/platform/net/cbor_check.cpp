#include "cbor_check.h"

#include <vector>

namespace pondra::net {
namespace {

// Reads the argument of an item head; false when it runs past the end or is not allowed.
bool ReadArgument(std::span<const uint8_t> data, std::size_t& pos, uint8_t info, uint64_t& value) {
  if (info < 24) {
    value = info;
    return true;
  }
  std::size_t width = 0;
  switch (info) {
    case 24: width = 1; break;
    case 25: width = 2; break;
    case 26: width = 4; break;
    case 27: width = 8; break;
    default: return false;  // reserved, or indefinite length (31)
  }
  if (data.size() - pos < width) return false;
  value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data[pos++];
  return true;
}

}  // namespace

bool IsAcceptableCbor(std::span<const uint8_t> data, std::size_t max_depth) {
  std::vector<uint64_t> pending;  // items still expected at each open array/map level
  pending.reserve(8);
  std::size_t pos = 0;
  uint64_t expected = 1;  // the top level holds exactly one item
  while (true) {
    if (expected == 0) {
      if (pending.empty()) return pos == data.size();
      expected = pending.back();
      pending.pop_back();
      continue;
    }
    if (pos >= data.size()) return false;
    --expected;
    const uint8_t head = data[pos++];
    const uint8_t major = head >> 5;
    const uint8_t info = head & 0x1f;
    uint64_t arg = 0;
    if (!ReadArgument(data, pos, info, arg)) return false;
    switch (major) {
      case 0:
      case 1:
        break;
      case 2:
      case 3:
        if (arg > data.size() - pos) return false;
        pos += static_cast<std::size_t>(arg);
        break;
      case 4:
      case 5: {
        const uint64_t items = major == 5 ? arg * 2 : arg;
        if (major == 5 && arg > data.size()) return false;  // guards the doubling too
        if (items > data.size() - pos) return false;        // every item needs a byte at least
        if (items == 0) break;
        if (pending.size() + 1 > max_depth) return false;
        pending.push_back(expected);
        expected = items;
        break;
      }
      case 6:
        return false;  // tags carry nothing this protocol uses
      case 7:
        // false, true, null and the three float widths only
        if (info != 20 && info != 21 && info != 22 && info != 25 && info != 26 && info != 27) return false;
        break;
    }
  }
}

}  // namespace pondra::net
