/*
 * Writes a player record as compact JSON text and fills one from an already parsed JSON value,
 * reading member by member so that one bad entry does not spoil the rest.
 */
#include "accounts/user_information.h"

namespace pondra {

std::string UserInformation::ToJson() const {
  // ordered_json keeps insertion order; the plain json type would sort the keys by name.
  nlohmann::ordered_json j;
  j["UserName"] = UserName;
  j["AccessToken"] = AccessToken;
  j["LoginType"] = LoginType;
  j["TotalWinningHands"] = TotalWinningHands;
  j["TotalLoseHands"] = TotalLoseHands;
  return j.dump();
}

namespace {
std::string StringMember(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}
int IntMember(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<int>() : 0;
}
}  // namespace

bool UserInformation::FromJson(const nlohmann::json& value, UserInformation& out) {
  // Returning before the first assignment leaves the caller's record unchanged on failure.
  if (!value.is_object()) return false;
  out.UserName = StringMember(value, "UserName");
  out.AccessToken = StringMember(value, "AccessToken");
  out.LoginType = StringMember(value, "LoginType");
  out.TotalWinningHands = IntMember(value, "TotalWinningHands");
  out.TotalLoseHands = IntMember(value, "TotalLoseHands");
  return true;
}

}  // namespace pondra
