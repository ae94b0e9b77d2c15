#pragma once
// Several reports waiting for one connection leave as one frame, {"op":"batch","msgs":[...]}:
// this head, then each report's own CBOR bytes as they are.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondra::wire {

inline constexpr std::size_t kMaxBatchReports = 65535;  // the array head stays within three bytes

// The bytes before the reports of a batch of `count`.
void AppendBatchHead(std::vector<uint8_t>& out, std::size_t count);
std::size_t BatchHeadSize(std::size_t count);

}  // namespace pondra::wire
