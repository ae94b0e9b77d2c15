#include <gtest/gtest.h>

#include "accounts/score_manager.h"
#include "accounts/user_information.h"

namespace pondra {
namespace {

TEST(UserRecord, WritesTheFiveMembersInOrderWithoutWhitespace) {
  UserInformation info{"Ann \"A\"", "123", "FB", 4, 0};
  EXPECT_EQ(info.ToJson(),
            R"({"UserName":"Ann \"A\"","AccessToken":"123","LoginType":"FB","TotalWinningHands":4,"TotalLoseHands":0})");
}

TEST(UserRecord, ReadsMembersInAnyOrderAndLeavesMissingOnesEmpty) {
  UserInformation out;
  ASSERT_TRUE(UserInformation::FromJson(
      nlohmann::json::parse(R"({"TotalWinningHands":9,"Extra":[1],"LoginType":"Guest","UserName":7})"), out));
  EXPECT_EQ(out.TotalWinningHands, 9);
  EXPECT_EQ(out.TotalLoseHands, 0);
  EXPECT_EQ(out.LoginType, "Guest");
  EXPECT_EQ(out.UserName, "");                                            // of the wrong type
  EXPECT_FALSE(UserInformation::FromJson(nlohmann::json(nullptr), out));  // the store's null for a missing key
}

TEST(UserRecord, KeysAreOnePercentEncodedPathSegment) {
  EXPECT_EQ(PercentEncodeSegment("abc-DEF_1.2~"), "abc-DEF_1.2~");
  EXPECT_EQ(PercentEncodeSegment("a/b c?#"), "a%2Fb%20c%3F%23");
  // Encoding works on bytes, so this one character, two bytes in UTF-8, becomes two escapes.
  EXPECT_EQ(PercentEncodeSegment("é"), "%C3%A9");
}

}  // namespace
}  // namespace pondra
