#pragma once
// The user record: its JSON body as clients send it, the checks on it, and the one canonical
// text it is stored and served as (five members, fixed order, no whitespace).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pondra::server {

inline constexpr std::size_t kMaxRecordBodyBytes = 4096;
// "UserName", the name the other players see: 1 to 12 characters, no spaces around it and no
// control characters; or "" for no name, as a record without the member is stored.
inline constexpr std::size_t kMaxUserNameChars = 12;

struct UserRecord {
  std::string user_name;
  std::string access_token;
  std::string login_type;
  int64_t total_winning_hands = 0;
  int64_t total_lose_hands = 0;
};

struct RecordParseResult {
  std::optional<UserRecord> record;
  std::string error;  // why the body was refused
};

// Members may come in any order; unknown members are ignored, missing ones read as "" or 0.
RecordParseResult ParseRecordBody(std::string_view body);
std::string SerializeRecord(const UserRecord& record);

// A record key from its raw path segment: percent-decoded, valid UTF-8, 1 to 128 bytes, and
// none of the characters a record path cannot hold (. $ # [ ] / and control characters).
std::optional<std::string> DecodeRecordKey(std::string_view segment);

std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace pondra::server
