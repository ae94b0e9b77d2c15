#include "rooms/frame_codec.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "util/utf8.h"
#include "wire/cbor_guard.h"
#include "wire/cbor_head.h"

namespace pondra::server {
namespace {

using nlohmann::json;
namespace room_key = wire::room_key;
namespace room_op = wire::room_op;

constexpr std::size_t kMaxDepth = 4;  // request map > table > value; deeper is never valid

// Reads optional typed fields of a request map; the first problem is kept for the error report.
class FieldReader {
 public:
  // Keeps references to both arguments, so the map and the limits must outlive the reader.
  FieldReader(const json& map, const DecodeLimits& limits) : map_(map), limits_(limits) {}

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  int64_t Int(const char* key, int64_t fallback, int64_t min, int64_t max, bool required = false) {
    const auto it = map_.find(key);
    if (it == map_.end()) {
      if (required) Fail(std::string("missing ") + key);
      return fallback;
    }
    if (!it->is_number_integer()) return Fail(std::string(key) + " must be an integer"), fallback;
    int64_t value = 0;
    if (it->is_number_unsigned()) {
      const auto u = it->get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Fail(std::string(key) + " out of range"), fallback;
      value = static_cast<int64_t>(u);
    } else {
      value = it->get<int64_t>();
    }
    if (value < min || value > max) return Fail(std::string(key) + " out of range"), fallback;
    return value;
  }

  bool Bool(const char* key, bool fallback) {
    const auto it = map_.find(key);
    if (it == map_.end()) return fallback;
    if (!it->is_boolean()) return Fail(std::string(key) + " must be a boolean"), fallback;
    return it->get<bool>();
  }

  // The limit counts characters, not bytes. An empty string passes even when the field is
  // required; only absence fails.
  std::string Text(const char* key, std::size_t max_chars, bool required = false) {
    const auto it = map_.find(key);
    if (it == map_.end()) {
      if (required) Fail(std::string("missing ") + key);
      return {};
    }
    if (!it->is_string()) return Fail(std::string(key) + " must be a text string"), std::string();
    const auto& text = it->get_ref<const std::string&>();
    const auto length = Utf8Length(text);
    if (!length) return Fail(std::string(key) + " is not UTF-8"), std::string();
    if (*length > max_chars) return Fail(std::string(key) + " too long"), std::string();
    for (const char c : text) {
      // The cast keeps the bytes of multi-byte characters, 0x80 and up, from looking negative and
      // so below 0x20.
      if (static_cast<unsigned char>(c) < 0x20) return Fail(std::string(key) + " has control characters"), std::string();
    }
    return text;
  }

  json Table(const char* key, bool allow_null, bool required) {
    const auto it = map_.find(key);
    if (it == map_.end()) {
      if (required) Fail(std::string("missing ") + key);
      // An absent optional table reads as null where null is allowed, otherwise as an empty map.
      return allow_null ? json(nullptr) : json::object();
    }
    if (!IsValidTable(*it, limits_, allow_null)) return Fail(std::string(key) + " is not a valid table"), json();
    return *it;
  }

 private:
  void Fail(std::string problem) {
    // Later problems are dropped, so the report names the first field that failed in reading
    // order.
    if (problem_.empty()) problem_ = std::move(problem);
  }
  const json& map_;
  const DecodeLimits& limits_;
  std::string problem_;
};

bool IsValidValue(const json& value, const DecodeLimits& limits) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::boolean:
    case json::value_t::number_float: return true;
    case json::value_t::number_integer: {
      const auto v = value.get<int64_t>();
      return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
    case json::value_t::number_unsigned:
      return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    case json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return text.size() <= limits.max_string_bytes && Utf8Length(text).has_value();
    }
    case json::value_t::binary: return value.get_binary().size() <= limits.max_string_bytes;
    default: return false;  // arrays and nested maps are not table values
  }
}

RequestBody DecodeBody(const std::string& op, FieldReader& f, bool& known) {
  known = true;
  if (op == room_op::kHello) {
    HelloRequest r;
    r.protocol = static_cast<int>(f.Int(room_key::kProtocol, 0, 0, 1 << 30, true));
    r.game_version = f.Text(room_key::kGame, 32, true);
    r.token = f.Text(room_key::kToken, 256);
    r.nickname = f.Text(room_key::kNick, 64);
    return r;
  }
  if (op == room_op::kJoinRandom) {
    JoinRandomRequest r;
    r.max_players = static_cast<int>(f.Int(room_key::kMax, 0, 0, 255));
    r.sent_on = f.Bool(room_key::kSentOn, false);
    r.create = f.Bool(room_key::kCreate, false);
    r.player_ttl_ms = static_cast<int>(f.Int(room_key::kPlayerTtl, 0, -1, std::numeric_limits<int32_t>::max()));
    r.empty_room_ttl_ms = static_cast<int>(f.Int(room_key::kEmptyTtl, 0, 0, std::numeric_limits<int32_t>::max()));
    return r;
  }
  if (op == room_op::kCreate) {
    CreateRoomRequest r;
    r.name = f.Text(room_key::kName, 64);
    r.options.max_players = static_cast<int>(f.Int(room_key::kMax, 0, 0, 255));
    r.options.visible = f.Bool(room_key::kVisible, true);
    r.options.open = f.Bool(room_key::kOpen, true);
    r.options.player_ttl_ms = static_cast<int>(f.Int(room_key::kPlayerTtl, 0, -1, std::numeric_limits<int32_t>::max()));
    r.options.empty_room_ttl_ms = static_cast<int>(f.Int(room_key::kEmptyTtl, 0, 0, std::numeric_limits<int32_t>::max()));
    r.sent_on = f.Bool(room_key::kSentOn, false);
    return r;
  }
  if (op == room_op::kJoin) {
    JoinRoomRequest r;
    r.name = f.Text(room_key::kName, 64, true);
    r.rejoin = f.Bool(room_key::kRejoin, false);
    r.sent_on = f.Bool(room_key::kSentOn, false);
    return r;
  }
  if (op == room_op::kLeave) return LeaveRequest{f.Bool(room_key::kInactive, true)};
  if (op == room_op::kEvent) {
    RaiseEventRequest r;
    r.code = static_cast<uint8_t>(f.Int(room_key::kCode, 0, 0, 255, true));
    r.data = f.Table(room_key::kData, true, false);
    r.cache = f.Bool(room_key::kCache, false);
    return r;
  }
  if (op == room_op::kProps) {
    SetPropertiesRequest r;
    r.actor = static_cast<int>(f.Int(room_key::kActor, 0, 0, std::numeric_limits<int32_t>::max()));
    r.properties = f.Table(room_key::kProps, false, true);
    return r;
  }
  if (op == room_op::kNick) return NicknameRequest{f.Text(room_key::kName, 64, true)};
  if (op == room_op::kPing) {
    return PingRequest{f.Int(room_key::kTime, 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())};
  }
  if (op == room_op::kStats) return StatsRequest{};
  known = false;
  return StatsRequest{};
}

}  // namespace

bool IsValidTable(const json& table, const DecodeLimits& limits, bool allow_null_table) {
  // Null is settled first, because the caller decides whether it counts as a table.
  if (table.is_null()) return allow_null_table;
  if (!table.is_object() || table.size() > limits.max_table_entries) return false;
  for (const auto& [key, value] : table.items()) {
    if (key.empty() || key.size() > limits.max_key_bytes || !Utf8Length(key)) return false;
    if (!IsValidValue(value, limits)) return false;
  }
  return true;
}

DecodeResult DecodeRequest(std::span<const uint8_t> frame, const DecodeLimits& limits) {
  DecodeResult result;
  switch (wire::CheckCbor(frame, kMaxDepth)) {
    case wire::CborVerdict::kAcceptable: break;
    case wire::CborVerdict::kMalformed: result.error.message = "frame is not a well-formed CBOR item"; return result;
    case wire::CborVerdict::kTooDeep:
      result.error.message = "frame nests arrays and maps deeper than " + std::to_string(kMaxDepth) + " levels";
      return result;
    case wire::CborVerdict::kUnsupported:
      result.error.message = "frame holds a tag, an integer outside -2^63..2^63-1 or an unknown simple value";
      return result;
  }
  const json map = json::from_cbor(frame.begin(), frame.end(), true, false);
  if (map.is_discarded() || !map.is_object()) {
    result.error.message = "frame is not a CBOR map";
    return result;
  }
  // Map keys must be text: the decoder turns other key types into failures already.
  FieldReader fields(map, limits);
  const auto id = fields.Int(room_key::kId, 0, 0, std::numeric_limits<uint32_t>::max());
  result.error.id = static_cast<uint32_t>(id);
  const auto op_it = map.find(room_key::kOp);
  if (op_it == map.end() || !op_it->is_string()) {
    result.error.message = "missing op";
    return result;
  }
  const auto& op = op_it->get_ref<const std::string&>();
  result.error.op = op.size() <= 32 && Utf8Length(op) ? op : std::string("?");
  bool known = false;
  RequestBody body = DecodeBody(op, fields, known);
  if (!known) {
    result.error.message = "unknown op";
    return result;
  }
  if (!fields.ok()) {
    result.error.message = fields.problem();
    return result;
  }
  result.request = Request{static_cast<uint32_t>(id), op, std::move(body)};
  return result;
}

std::vector<uint8_t> EncodeReport(const json& report) { return json::to_cbor(report); }

namespace {

using wire::HeadReader;
using wire::PutHead;
using wire::PutInt;
using wire::PutText;

std::string_view AsText(std::span<const uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// A float head (`info` 25, 26 or 27 of major type 7, `bits` its argument) that the encoder
// would write again exactly so: NaN and the infinities as half floats, every other value as a
// single float when that holds it exactly, else as a double.
bool IsEncoderFloat(uint8_t info, uint64_t bits) {
  // Other half floats are refused even when they are exact: 1.0 as 0x3C00 is valid CBOR, but the
  // encoder would write it as a single float.
  if (info == 25) return bits == 0x7E00 || bits == 0x7C00 || bits == 0xFC00;
  if (info == 26) {
    const auto f = std::bit_cast<float>(static_cast<uint32_t>(bits));
    return std::isfinite(f);
  }
  const auto d = std::bit_cast<double>(bits);
  if (!std::isfinite(d)) return false;
  // The range is tested before the narrowing cast, which is undefined for a double beyond float's
  // range. 1.5 survives the round trip, so as a double it is not encoder form; 0.1 does not
  // survive it and is accepted.
  const bool fits_float = d >= static_cast<double>(std::numeric_limits<float>::lowest()) &&
                          d <= static_cast<double>(std::numeric_limits<float>::max()) &&
                          std::bit_cast<uint64_t>(static_cast<double>(static_cast<float>(d))) == bits;
  return !fits_float;
}

// A table value in encoder form that IsValidValue accepts.
bool ReadCanonicalValue(HeadReader& in, const DecodeLimits& limits) {
  uint8_t major = 0;
  uint64_t arg = 0;
  bool shortest = false;
  const std::size_t start = in.pos();
  if (!in.Head(major, arg, shortest)) return false;
  std::span<const uint8_t> bytes;
  switch (major) {
    case 0:
    case 1:  // 0 .. 2^31-1 and -1 - (0 .. 2^31-1)
      return shortest && arg <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    case 2: return shortest && arg <= limits.max_string_bytes && in.Take(arg, bytes);
    case 3: return shortest && arg <= limits.max_string_bytes && in.Take(arg, bytes) && Utf8Length(AsText(bytes));
    case 7: {
      const uint8_t info = static_cast<uint8_t>(arg < 24 ? arg : 0);
      if (in.pos() - start == 1) return info == 20 || info == 21 || info == 22;  // false, true, null
      const std::size_t width = in.pos() - start - 1;
      const uint8_t float_info = width == 2 ? 25 : width == 4 ? 26 : width == 8 ? 27 : 0;
      return float_info != 0 && IsEncoderFloat(float_info, arg);
    }
    default: return false;
  }
}

// A table (map) in encoder form that IsValidTable accepts; keys strictly ascending, so none
// is repeated.
bool ReadCanonicalTable(HeadReader& in, const DecodeLimits& limits) {
  uint8_t major = 0;
  uint64_t entries = 0;
  bool shortest = false;
  if (!in.Head(major, entries, shortest) || major != 5 || !shortest || entries > limits.max_table_entries) {
    return false;
  }
  std::string_view previous;
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t length = 0;
    std::span<const uint8_t> key_bytes;
    if (!in.Head(major, length, shortest) || major != 3 || !shortest || length == 0 || length > limits.max_key_bytes ||
        !in.Take(length, key_bytes)) {
      return false;
    }
    const std::string_view key = AsText(key_bytes);
    if (!Utf8Length(key) || (i > 0 && !(previous < key))) return false;
    previous = key;
    if (!ReadCanonicalValue(in, limits)) return false;
  }
  return true;
}

// Does not insist on the shortest head: the number is decoded and written anew, so its original
// form is not passed on. The value is meaningful only when this returns true.
bool ReadUnsigned(HeadReader& in, uint64_t max, uint64_t& value) {
  uint8_t major = 0;
  bool shortest = false;
  return in.Head(major, value, shortest) && major == 0 && value <= max;
}

}  // namespace

std::optional<RawEvent> ParseCanonicalEvent(std::span<const uint8_t> frame, const DecodeLimits& limits) {
  HeadReader in(frame);
  uint8_t major = 0;
  uint64_t entries = 0;
  bool shortest = false;
  if (!in.Head(major, entries, shortest) || major != 5 || entries > 5) return std::nullopt;
  RawEvent event;
  bool seen_op = false, seen_id = false, seen_code = false, seen_data = false, seen_cache = false;
  static constexpr uint8_t kNull[] = {0xF6};
  event.data = kNull;
  for (uint64_t i = 0; i < entries; ++i) {
    std::string_view key, op;
    if (!in.Text(key)) return std::nullopt;
    uint64_t arg = 0;
    if (key == room_key::kOp && !seen_op) {
      seen_op = true;
      if (!in.Text(op) || op != room_op::kEvent) return std::nullopt;
    } else if (key == room_key::kId && !seen_id) {
      seen_id = true;
      if (!ReadUnsigned(in, std::numeric_limits<uint32_t>::max(), arg)) return std::nullopt;
      event.id = static_cast<uint32_t>(arg);
    } else if (key == room_key::kCode && !seen_code) {
      seen_code = true;
      if (!ReadUnsigned(in, 255, arg)) return std::nullopt;
      event.code = static_cast<uint8_t>(arg);
    } else if (key == room_key::kCache && !seen_cache) {
      seen_cache = true;
      if (!in.Head(major, arg, shortest) || major != 7 || !shortest || (arg != 20 && arg != 21)) return std::nullopt;
      event.cache = arg == 21;
    } else if (key == room_key::kData && !seen_data) {
      seen_data = true;
      const std::size_t start = in.pos();
      if (start < frame.size() && frame[start] == 0xF6) {
        std::span<const uint8_t> null_byte;
        in.Take(1, null_byte);
      } else if (!ReadCanonicalTable(in, limits)) {
        return std::nullopt;
      }
      event.data = frame.subspan(start, in.pos() - start);
    } else {
      return std::nullopt;  // a repeated or unknown key: the general decoder decides
    }
  }
  if (!in.AtEnd() || !seen_op || !seen_code) return std::nullopt;
  return event;
}

std::optional<RawPing> ParseCanonicalPing(std::span<const uint8_t> frame) {
  HeadReader in(frame);
  uint8_t major = 0;
  uint64_t entries = 0;
  bool shortest = false;
  if (!in.Head(major, entries, shortest) || major != 5 || entries > 3) return std::nullopt;
  RawPing ping;
  bool seen_op = false, seen_id = false, seen_t = false;
  constexpr auto kMaxInt = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (uint64_t i = 0; i < entries; ++i) {
    std::string_view key, op;
    if (!in.Text(key)) return std::nullopt;
    uint64_t arg = 0;
    if (key == room_key::kOp && !seen_op) {
      seen_op = true;
      if (!in.Text(op) || op != room_op::kPing) return std::nullopt;
    } else if (key == room_key::kId && !seen_id) {
      seen_id = true;
      if (!ReadUnsigned(in, std::numeric_limits<uint32_t>::max(), arg)) return std::nullopt;
      ping.id = static_cast<uint32_t>(arg);
    } else if (key == room_key::kTime && !seen_t) {
      seen_t = true;
      if (!in.Head(major, arg, shortest) || (major != 0 && major != 1) || arg > kMaxInt) return std::nullopt;
      ping.client_time = major == 0 ? static_cast<int64_t>(arg) : -1 - static_cast<int64_t>(arg);
    } else {
      return std::nullopt;  // a repeated or unknown key: the general decoder decides
    }
  }
  if (!in.AtEnd() || !seen_op) return std::nullopt;
  return ping;
}
}  // namespace pondra::server
