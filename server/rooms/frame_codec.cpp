#include "rooms/frame_codec.h"

#include <limits>

#include "rooms/cbor_guard.h"
#include "util/utf8.h"

namespace pondra::server {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxDepth = 4;  // request map > table > value; deeper is never valid

// Reads optional typed fields of a request map; the first problem is kept for the error report.
class FieldReader {
 public:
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
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Fail(std::string(key) + " out of range"), fallback;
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
      if (static_cast<unsigned char>(c) < 0x20) return Fail(std::string(key) + " has control characters"), std::string();
    }
    return text;
  }

  json Table(const char* key, bool allow_null, bool required) {
    const auto it = map_.find(key);
    if (it == map_.end()) {
      if (required) Fail(std::string("missing ") + key);
      return allow_null ? json(nullptr) : json::object();
    }
    if (!IsValidTable(*it, limits_, allow_null)) return Fail(std::string(key) + " is not a valid table"), json();
    return *it;
  }

 private:
  void Fail(std::string problem) {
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
    case json::value_t::number_float:
      return true;
    case json::value_t::number_integer: {
      const auto v = value.get<int64_t>();
      return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
    case json::value_t::number_unsigned:
      return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    case json::value_t::string:
      return value.get_ref<const std::string&>().size() <= limits.max_string_bytes;
    case json::value_t::binary:
      return value.get_binary().size() <= limits.max_string_bytes;
    default:
      return false;  // arrays and nested maps are not table values
  }
}

RequestBody DecodeBody(const std::string& op, FieldReader& f, bool& known) {
  known = true;
  if (op == "hello") {
    HelloRequest r;
    r.protocol = static_cast<int>(f.Int("protocol", 0, 0, 1 << 30, true));
    r.game_version = f.Text("game", 32, true);
    r.user_id = f.Text("user", 128);
    r.nickname = f.Text("nick", 64);
    return r;
  }
  if (op == "join_random") {
    return JoinRandomRequest{static_cast<int>(f.Int("max", 0, 0, 255))};
  }
  if (op == "create") {
    CreateRoomRequest r;
    r.name = f.Text("name", 64);
    r.options.max_players = static_cast<int>(f.Int("max", 0, 0, 255));
    r.options.visible = f.Bool("visible", true);
    r.options.open = f.Bool("open", true);
    r.options.player_ttl_ms = static_cast<int>(f.Int("player_ttl", 0, -1, std::numeric_limits<int32_t>::max()));
    r.options.empty_room_ttl_ms = static_cast<int>(f.Int("empty_ttl", 0, 0, std::numeric_limits<int32_t>::max()));
    return r;
  }
  if (op == "join") {
    JoinRoomRequest r;
    r.name = f.Text("name", 64, true);
    r.rejoin = f.Bool("rejoin", false);
    return r;
  }
  if (op == "leave") return LeaveRequest{f.Bool("inactive", true)};
  if (op == "event") {
    RaiseEventRequest r;
    r.code = static_cast<uint8_t>(f.Int("code", 0, 0, 255, true));
    r.data = f.Table("data", true, false);
    r.cache = f.Bool("cache", false);
    return r;
  }
  if (op == "props") {
    SetPropertiesRequest r;
    r.actor = static_cast<int>(f.Int("actor", 0, 0, std::numeric_limits<int32_t>::max()));
    r.properties = f.Table("props", false, true);
    return r;
  }
  if (op == "nick") return NicknameRequest{f.Text("name", 64, true)};
  if (op == "ping") {
    return PingRequest{f.Int("t", 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())};
  }
  if (op == "stats") return StatsRequest{};
  known = false;
  return StatsRequest{};
}

}  // namespace

bool IsValidTable(const json& table, const DecodeLimits& limits, bool allow_null_table) {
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
  if (!IsAcceptableCbor(frame, kMaxDepth)) {
    result.error.message = "frame is not a well-formed CBOR item";
    return result;
  }
  const json map = json::from_cbor(frame.begin(), frame.end(), true, false);
  if (map.is_discarded() || !map.is_object()) {
    result.error.message = "frame is not a CBOR map";
    return result;
  }
  // Map keys must be text: the decoder turns other key types into failures already.
  FieldReader fields(map, limits);
  const auto id = fields.Int("id", 0, 0, std::numeric_limits<uint32_t>::max());
  result.error.id = static_cast<uint32_t>(id);
  const auto op_it = map.find("op");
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

}  // namespace pondra::server
