// The name the others see: what a player may type, and how a name from elsewhere is made to fit.
#include <gtest/gtest.h>

#include "accounts/player_name.h"

namespace pondra {
namespace {

TEST(PlayerNameTest, ATypedNameIsTrimmedAndKeptToTwelveCharactersWithoutControls) {
  const struct {
    const char* typed;
    const char* name;  // nullptr: refused with `why`
    const char* why;
  } cases[] = {
      {"Ann", "Ann", ""},
      {"  Queen Ann\t", "Queen Ann", ""},
      {"Zoë 日本語 ♔ éé", "Zoë 日本語 ♔ éé", ""},  // twelve characters of several bytes
      {"Twelve chars", "Twelve chars", ""},
      {"", nullptr, "Type a name of 1 to 12 characters."},
      {" \t ", nullptr, "Type a name of 1 to 12 characters."},
      {"Thirteen lets", nullptr, "A name has at most 12 characters."},
      {"An\x07n", nullptr, "A name cannot hold control characters."},
      {"An\xC2\x85n", nullptr, "A name cannot hold control characters."},  // a C1 control
      {"An\xFFn", nullptr, "A name cannot hold control characters."},      // not UTF-8
  };
  for (const auto& c : cases) {
    std::string why;
    const auto name = CheckPlayerName(c.typed, why);
    if (c.name) {
      EXPECT_EQ(name.value_or("<refused: " + why + ">"), c.name) << c.typed;
    } else {
      EXPECT_FALSE(name) << c.typed;
      EXPECT_EQ(why, c.why) << c.typed;
    }
  }
}

TEST(PlayerNameTest, ANameFromElsewhereIsMadeToFit) {
  EXPECT_EQ(FitPlayerName("0a1b2c3d"), "0a1b2c3d");
  EXPECT_EQ(FitPlayerName("A rather long account name"), "A rather lon");
  EXPECT_EQ(FitPlayerName("Long name cut here"), "Long name cu");
  EXPECT_EQ(FitPlayerName("Eleven char spaces"), "Eleven char") << "no space is left at the cut";
  EXPECT_EQ(FitPlayerName(" \x01 Bo\x02"
                          "b "),
            "Bob");
  EXPECT_EQ(FitPlayerName("\x01\x02"), "");
}

}  // namespace
}  // namespace pondra
