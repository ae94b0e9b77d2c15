#pragma once
// Turns one untrusted WebSocket frame into a typed request, or says precisely why not.
// Never throws, never allocates beyond what the frame's size allows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rooms/room_requests.h"

namespace pondra::server {

struct DecodeLimits {
  std::size_t max_table_entries = 64;
  std::size_t max_key_bytes = 64;
  std::size_t max_string_bytes = 4096;
};

struct DecodeError {
  uint32_t id = 0;   // the request id when it could be read
  std::string op;    // the op when it could be read
  std::string message;
};

struct DecodeResult {
  std::optional<Request> request;
  DecodeError error;  // meaningful when request is empty
};

DecodeResult DecodeRequest(std::span<const uint8_t> frame, const DecodeLimits& limits);

// A flat table as the protocol allows it: string keys, values null, bool, 32-bit integer,
// float, text or byte string. `allow_null_table` accepts a null in place of the table.
bool IsValidTable(const nlohmann::json& table, const DecodeLimits& limits, bool allow_null_table);

std::vector<uint8_t> EncodeReport(const nlohmann::json& report);

}  // namespace pondra::server
