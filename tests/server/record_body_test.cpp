// The record body rules and the record key rules, without a server.
#include <gtest/gtest.h>

#include "records/user_record.h"

namespace pondra::server {
namespace {

TEST(RecordBodyTest, AcceptedBodiesAreWrittenBackInTheFixedOrderWithoutWhitespace) {
  // The cases cover reordered fields, an unknown field ("Extra"), which is dropped, and missing
  // fields, which are stored as an empty string or 0. Even an empty object is a valid record.
  const struct {
    const char* body;
    const char* stored;
  } cases[] = {
      {R"({"TotalLoseHands": 2, "UserName": "Ann", "LoginType":"FB", "AccessToken":"123", "TotalWinningHands":9})",
       R"({"UserName":"Ann","AccessToken":"123","LoginType":"FB","TotalWinningHands":9,"TotalLoseHands":2})"},
      {R"({"UserName":"0a1b2c3d","LoginType":"Guest","Extra":[1,2]})",
       R"({"UserName":"0a1b2c3d","AccessToken":"","LoginType":"Guest","TotalWinningHands":0,"TotalLoseHands":0})"},
      {R"({})", R"({"UserName":"","AccessToken":"","LoginType":"","TotalWinningHands":0,"TotalLoseHands":0})"},
      {R"({"UserName":"Zoë \"Z\" 日本"})",
       R"({"UserName":"Zoë \"Z\" 日本","AccessToken":"","LoginType":"","TotalWinningHands":0,"TotalLoseHands":0})"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRecordBody(c.body);
    ASSERT_TRUE(parsed.record) << c.body << ": " << parsed.error;
    EXPECT_EQ(SerializeRecord(*parsed.record), c.stored);
  }
}

TEST(RecordBodyTest, BadBodiesAreRefusedWithAReason) {
  const std::string sixty_five(65, 'x');
  const std::string thirteen(13, 'x');
  const std::string sixty_four_wide;
  const std::vector<std::string> bodies = {
      "",
      "null",
      "[1,2]",
      R"("just a string")",
      R"({"UserName":5})",
      R"({"TotalWinningHands":-1})",
      R"({"TotalLoseHands":1.5})",
      R"({"TotalLoseHands":"3"})",
      R"({"TotalWinningHands":2147483648})",
      R"({"UserName":")" + sixty_five + R"("})",
      R"({"UserName":")" + thirteen + R"("})",
      R"({"UserName":"Ann "})",
      R"({"UserName":"A\u0000nn"})",
      R"({"LoginType":null})",
      R"({"UserName":"a")",
      "{\"UserName\":\"\xff\"}",
      "{\"AccessToken\":\"" + std::string(4100, 'a') + "\"}",
  };
  for (const auto& body : bodies) {
    const auto parsed = ParseRecordBody(body);
    EXPECT_FALSE(parsed.record) << body;
    EXPECT_FALSE(parsed.error.empty()) << body;
  }
  // Exactly 12 characters (of two bytes each) is still fine.
  std::string wide;
  for (int i = 0; i < 12; ++i) wide += "é";
  EXPECT_TRUE(ParseRecordBody(R"({"UserName":")" + wide + R"("})").record);
}

TEST(RecordKeyTest, KeysArePercentDecodedSingleSegmentsWithoutPathCharacters) {
  // The character rules apply after decoding: "a%2eb" becomes "a.b" and is refused just like the
  // plain form. "%zz" and "abc%4" are not complete escapes, and "%FF" decodes to a byte that is
  // not UTF-8, whereas the three escapes of the second script's case form one valid character.
  const struct {
    const char* segment;
    const char* key;  // nullptr: refused
  } cases[] = {
      {"1234567890", "1234567890"},
      {"a%20b", "a b"},
      {"%E6%97%A5", "日"},
      {"", nullptr},
      {"a%2Fb", nullptr},
      {"a.b", nullptr},
      {"a%2eb", nullptr},
      {"%24x", nullptr},
      {"x%5B0%5D", nullptr},
      {"%00", nullptr},
      {"%zz", nullptr},
      {"abc%4", nullptr},
      {"%FF", nullptr},
  };
  for (const auto& c : cases) {
    const auto key = DecodeRecordKey(c.segment);
    if (c.key) {
      ASSERT_TRUE(key) << c.segment;
      EXPECT_EQ(*key, c.key);
    } else {
      EXPECT_FALSE(key) << c.segment;
    }
  }
  // The longest key allowed has 128 characters; one more is refused.
  EXPECT_TRUE(DecodeRecordKey(std::string(128, 'k')));
  EXPECT_FALSE(DecodeRecordKey(std::string(129, 'k')));
}

}  // namespace
}  // namespace pondra::server
