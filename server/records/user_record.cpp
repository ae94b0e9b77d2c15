#include "records/user_record.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "util/utf8.h"

namespace pondra::server {
namespace {

using nlohmann::json;

bool ReadText(const json& object, const char* key, std::size_t max_chars, std::string& out, std::string& error) {
  const auto it = object.find(key);
  // A missing member is no error: out keeps the default its caller gave it.
  if (it == object.end()) return true;
  if (!it->is_string()) {
    error = std::string(key) + " must be a string";
    return false;
  }
  const auto& text = it->get_ref<const std::string&>();
  const auto length = Utf8Length(text);
  if (!length || *length > max_chars) {
    error = std::string(key) + " is longer than " + std::to_string(max_chars) + " characters";
    return false;
  }
  out = text;
  return true;
}

bool ReadCount(const json& object, const char* key, int64_t& out, std::string& error) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      out = static_cast<int64_t>(it->get<uint64_t>());
      return true;
    }
  } else if (it->is_number_integer()) {
    if (it->get<int64_t>() >= 0) {
      out = it->get<int64_t>();
      return true;
    }
  }
  error = std::string(key) + " must be an integer from 0 to 2147483647";
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// C0 and C1 controls and DEL (C1 controls are the two bytes C2 80 to C2 9F).
bool HoldsControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

bool ReadUserName(const json& object, std::string& out, std::string& error) {
  if (!ReadText(object, "UserName", kMaxUserNameChars, out, error)) return false;
  // "" is no name, as a missing member is (and is stored): the stored text must read back.
  if (out.empty()) return true;
  if (IsSpace(out.front()) || IsSpace(out.back())) {
    error = "UserName must not begin or end with a space";
  } else if (HoldsControl(out)) {
    error = "UserName must not hold control characters";
  } else {
    return true;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RecordParseResult ParseRecordBody(std::string_view body) {
  RecordParseResult result;
  if (body.size() > kMaxRecordBodyBytes) {
    result.error = "body larger than 4096 bytes";
    return result;
  }
  const json object = json::parse(body, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    result.error = "body must be a JSON object";
    return result;
  }
  UserRecord record;
  if (ReadUserName(object, record.user_name, result.error) &&
      ReadText(object, "AccessToken", 128, record.access_token, result.error) &&
      ReadText(object, "LoginType", 16, record.login_type, result.error) &&
      ReadCount(object, "TotalWinningHands", record.total_winning_hands, result.error) &&
      ReadCount(object, "TotalLoseHands", record.total_lose_hands, result.error)) {
    result.record = std::move(record);
  }
  return result;
}

std::string SerializeRecord(const UserRecord& record) {
  std::string out = "{\"UserName\":";
  // dump() adds the quotes and escapes; it throws on invalid UTF-8, which ReadText has refused for
  // parsed records.
  out += json(record.user_name).dump();
  out += ",\"AccessToken\":";
  out += json(record.access_token).dump();
  out += ",\"LoginType\":";
  out += json(record.login_type).dump();
  out += ",\"TotalWinningHands\":";
  out += std::to_string(record.total_winning_hands);
  out += ",\"TotalLoseHands\":";
  out += std::to_string(record.total_lose_hands);
  out += '}';
  return out;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: "%4" has size 2 and fails at i = 0, while "%41" has
    // size 3 and gives 'A'.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return out;
}

std::optional<std::string> DecodeRecordKey(std::string_view segment) {
  // Catches a raw slash; one written as %2F shows up only after decoding and is refused in the
  // loop below.
  if (segment.find('/') != std::string_view::npos) return std::nullopt;
  auto key = PercentDecode(segment);
  // Length and UTF-8 are checked on the decoded bytes, since one character may arrive as several
  // escapes, such as %C3%A9.
  if (!key || key->empty() || key->size() > 128 || !Utf8Length(*key)) return std::nullopt;
  for (const char c : *key) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the
    // control-character test would refuse non-ASCII keys.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/') {
      return std::nullopt;
    }
  }
  return key;
}

}  // namespace pondra::server
