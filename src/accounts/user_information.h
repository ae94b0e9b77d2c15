#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace pondra {

// One player's cloud record: name, login kind and online hands won and lost.
struct UserInformation {
  std::string UserName;
  std::string AccessToken;
  std::string LoginType;  // "FB" or "Guest"
  int TotalWinningHands = 0;
  int TotalLoseHands = 0;

  // The five members in this order, without whitespace.
  std::string ToJson() const;
  // Members in any order; unknown members ignored; a missing or mistyped member stays empty
  // or 0. False when `value` is not an object (the database's null for a missing key).
  static bool FromJson(const nlohmann::json& value, UserInformation& out);
};

}  // namespace pondra
