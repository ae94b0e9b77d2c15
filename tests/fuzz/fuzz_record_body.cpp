// libFuzzer target: record bodies and record keys. An accepted body must serialise to a text
// that parses back to the same record (the stored form is stable).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/user_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)pondra::server::DecodeRecordKey(text);
  const auto parsed = pondra::server::ParseRecordBody(text);
  if (!parsed.record) return 0;
  const std::string stored = pondra::server::SerializeRecord(*parsed.record);
  const auto again = pondra::server::ParseRecordBody(stored);
  if (!again.record || pondra::server::SerializeRecord(*again.record) != stored) __builtin_trap();
  return 0;
}
