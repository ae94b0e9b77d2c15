#include <gtest/gtest.h>

#include <string>

#include "platform/core/utf8.h"

namespace pondra {
namespace {

// The three UTF-8 bytes of U+FFFD, the replacement character.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, IllFormedBytesAreReplacedAndWellFormedTextIsKept) {
  struct Case {
    const char* what;
    std::string in, out;
    std::size_t length;  // characters, before mending
  };
  const Case cases[] = {
      {"plain", "Ann", "Ann", 3},
      {"two, three and four bytes", "\xC3\x84\xE6\x9D\x8E\xF0\x9F\x8E\xB2", "\xC3\x84\xE6\x9D\x8E\xF0\x9F\x8E\xB2", 3},
      {"a stray continuation byte", "a\x80z", "a" + kFffd + "z", 3},
      {"a character cut off at the end", "a\xC3", "a" + kFffd, 2},
      {"a cut-off three-byte character is one replacement",
       "\xE6\x9D"
       "b",
       kFffd + "b", 2},
      {"an overlong form of '/'", "\xC0\xAF", kFffd + kFffd, 2},
      {"a surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, 4},
      {"a byte that never occurs", "\xFF", kFffd, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidUtf8(c.in), c.out) << c.what;
    EXPECT_EQ(Utf8Length(c.in), c.length) << c.what;
    EXPECT_EQ(ValidUtf8(ValidUtf8(c.in)), ValidUtf8(c.in)) << c.what;
  }
}

TEST(Utf8, PrefixesAndCharacterBytesNeverSplitACharacter) {
  // Seven bytes but four characters, so a limit of 2 characters keeps 3 bytes.
  const std::string umlauts = "a\xC3\x84\xC3\x84\xC3\x84";  // a, then three "Ä"
  EXPECT_EQ(Utf8Prefix(umlauts, 2), "a\xC3\x84");
  EXPECT_EQ(Utf8Prefix(umlauts, 10), umlauts);
  EXPECT_EQ(Utf8Prefix(umlauts, 0), "");
  EXPECT_EQ(Utf8CharacterBytes(umlauts, 0), 1u);
  EXPECT_EQ(Utf8CharacterBytes(umlauts, 1), 2u);
  EXPECT_EQ(Utf8CharacterBytes(umlauts, 2), 0u);  // inside a character
  EXPECT_EQ(Utf8CharacterBytes("\xF0\x9F\x8E\xB2", 0), 4u);
  // A character missing its last byte has no valid length and gives 0.
  EXPECT_EQ(Utf8CharacterBytes("\xF0\x9F\x8E", 0), 0u);
}

TEST(Utf8, EllipsizingCutsBetweenCharactersToFitTheWidth) {
  // Each character 10 wide, "…" 10 wide too.
  auto width = [](const std::string& s) { return static_cast<int>(Utf8Length(s)) * 10; };
  struct Case {
    std::string text;
    int maxWidth;
    std::string shown;
  };
  const Case cases[] = {
      {"Player1", 70, "Player1"},                                                // fits exactly
      {"Player1", 60, "Playe\xE2\x80\xA6"},                                      // five letters and the ellipsis
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84", 30, "\xC3\x84\xC3\x84\xE2\x80\xA6"},  // two "Ä", never half of one
      {"Ann Lee", 50, "Ann\xE2\x80\xA6"},                                        // no space before the ellipsis
      {"Player1", 10, "\xE2\x80\xA6"},
      {"Player1", 9, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EllipsizeToWidth(c.text, c.maxWidth, width), c.shown) << c.text << " in " << c.maxWidth;
}

}  // namespace
}  // namespace pondra
