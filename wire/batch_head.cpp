#include "wire/batch_head.h"

#include <iterator>

#include "wire/cbor_head.h"

namespace pondra::wire {
namespace {

// {"op":"batch","msgs": as the encoder writes it (keys in ascending order).
constexpr uint8_t kBatchMapHead[] = {0xA2, 0x62, 'o', 'p', 0x65, 'b', 'a', 't', 'c', 'h', 0x64, 'm', 's', 'g', 's'};

}  // namespace

void AppendBatchHead(std::vector<uint8_t>& out, std::size_t count) {
  out.insert(out.end(), std::begin(kBatchMapHead), std::end(kBatchMapHead));
  PutHead(out, cbor_major::kArray, count);
}

std::size_t BatchHeadSize(std::size_t count) {
  return sizeof kBatchMapHead + (count < 24 ? 1 : count <= 0xFF ? 2 : count <= 0xFFFF ? 3 : 5);
}

}  // namespace pondra::wire
