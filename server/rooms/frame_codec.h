#pragma once
// Turns one untrusted WebSocket frame into a typed request, or says precisely why not.
// Never throws, never allocates beyond what the frame's size allows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rooms/room_requests.h"
#include "wire/room_protocol.h"

namespace pondra::server {

struct DecodeLimits {
  std::size_t max_table_entries = 64;
  std::size_t max_key_bytes = 64;
  std::size_t max_string_bytes = 4096;
};

struct DecodeError {
  uint32_t id = 0;  // the request id when it could be read
  std::string op;   // the op when it could be read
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

// The relay's fast path. An "event" request as the client library writes it is read in place
// and its data table forwarded as the very bytes it came in, not decoded and encoded again.
struct RawEvent {
  uint32_t id = 0;
  uint8_t code = 0;
  bool cache = false;
  std::span<const uint8_t> data;  // the data table's CBOR bytes, or a CBOR null (0xF6)
};

// The event when `frame` holds only the keys op ("event"), id, code, data and cache, each once,
// with valid values, and its data table is null or already in the form EncodeReport would give
// it (shortest heads, keys in ascending byte order, floats as the encoder writes them, text
// in UTF-8). Then DecodeRequest would give the same event and EncodeEventReport the same
// bytes as before. Anything else is empty: such a frame takes DecodeRequest.
std::optional<RawEvent> ParseCanonicalEvent(std::span<const uint8_t> frame, const DecodeLimits& limits);

// The "event" report, byte for byte what EncodeReport gives for it (wire/room_protocol.h).
using wire::EncodeEventReport;

// A "ping" request read in place: a map of only op ("ping"), id and t, each once, with integer
// values in the ranges the general decoder allows (id an unsigned 32-bit number, t any 64-bit
// integer). Then DecodeRequest would give the same request; anything else is empty.
struct RawPing {
  uint32_t id = 0;
  int64_t client_time = 0;
};
std::optional<RawPing> ParseCanonicalPing(std::span<const uint8_t> frame);

// The "pong" report, byte for byte what EncodeReport gives for it (wire/room_protocol.h).
using wire::EncodePongReport;

}  // namespace pondra::server
