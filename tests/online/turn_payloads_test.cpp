/*
 * Pins the exact bytes in which dice values, token moves and board snapshots are written, because
 * phones that read each other's arrays must agree on every byte. Most cases build a value, compare
 * its serialized form with bytes spelled out by hand, then read those bytes back and compare the
 * fields. Comparing against fixed bytes matters: a round trip alone would still pass if writer and
 * reader changed together. Reading gives an empty optional for refused input, so the failure cases
 * test only for that. The last test covers the names of private rooms.
 */
#include <gtest/gtest.h>

#include "online/board_snapshot.h"
#include "online/multiplayer_manager.h"
#include "online/turn_payloads.h"

namespace pondra {
namespace {

// Takes ints so that hex values and characters can share one list without casts. Each is cut to
// its low byte, so a value above 255 would wrap silently.
MoveBytes Bytes(std::initializer_list<int> values) {
  MoveBytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(TurnPayloads, DiceValueIsFourLittleEndianBytes) {
  struct Case {
    std::int32_t value;
    MoveBytes bytes;
  } cases[] = {
      {6, Bytes({0x06, 0, 0, 0})},
      {1, Bytes({0x01, 0, 0, 0})},
      {0x01020304, Bytes({0x04, 0x03, 0x02, 0x01})},
      {-1, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  // The value -1 must come back as -1 from four 0xFF bytes, so the sign survives the trip through
  // unsigned bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(DiceValue{c.value}.Serialize(), c.bytes) << c.value;
    auto back = DiceValue::Desserialize(c.bytes);
    ASSERT_TRUE(back) << c.value;
    EXPECT_EQ(back->Dice1, c.value);
  }
}

TEST(TurnPayloads, TokenIsSevenBitLengthNameAndLittleEndianIndex) {
  struct Case {
    std::string name;
    std::int32_t index;
    MoveBytes bytes;
  } cases[] = {
      {"Token_1", 5, Bytes({0x07, 'T', 'o', 'k', 'e', 'n', '_', '1', 0x05, 0, 0, 0})},
      {"Token_4", 0, Bytes({0x07, 'T', 'o', 'k', 'e', 'n', '_', '4', 0, 0, 0, 0})},
      {"", 41, Bytes({0x00, 41, 0, 0, 0})},
      {"\xC3\xA9", -2, Bytes({0x02, 0xC3, 0xA9, 0xFE, 0xFF, 0xFF, 0xFF})},  // the length counts UTF-8 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ((Token{c.name, c.index}.Serialize()), c.bytes) << c.name;
    auto back = Token::Desserialize(c.bytes);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->TokenName, c.name);
    EXPECT_EQ(back->TokenIndex, c.index);
  }
  // A name of 128 bytes and more takes a second length byte, low group first.
  for (std::size_t length : {127u, 128u, 300u}) {
    // Each length byte holds seven bits, and its top bit says another follows. For 300 the low
    // group is 44, written as 172 with the top bit set, then 300 >> 7 = 2; the array is 2 + 300 +
    // 4 = 306 bytes. 127 is the last length that fits one byte.
    MoveBytes bytes = Token{std::string(length, 'x'), 7}.Serialize();
    const std::size_t head = length < 128 ? 1 : 2;
    ASSERT_EQ(bytes.size(), head + length + 4);
    EXPECT_EQ(bytes[0], length < 128 ? length : ((length & 0x7F) | 0x80));
    if (head == 2) {
      EXPECT_EQ(bytes[1], length >> 7);
    }
    auto back = Token::Desserialize(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->TokenName.size(), length);
    EXPECT_EQ(back->TokenIndex, 7);
  }
}

TEST(TurnPayloads, ShortOrBrokenArraysReadAsNothingAndExtraBytesAreIgnored) {
  EXPECT_FALSE(DiceValue::Desserialize({}));
  EXPECT_FALSE(DiceValue::Desserialize(Bytes({6, 0, 0})));
  auto extra = DiceValue::Desserialize(Bytes({6, 0, 0, 0, 9, 9}));
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->Dice1, 6);

  const MoveBytes full = Token{"Token_1", 5}.Serialize();
  // The full array has 1 + 7 + 4 = 12 bytes. Cut 0 lacks the length, cuts 1 to 7 break the name
  // and cuts 8 to 11 break the index.
  for (std::size_t cut = 0; cut < full.size(); ++cut)
    EXPECT_FALSE(Token::Desserialize(MoveBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)))) << cut;
  MoveBytes longer = full;
  longer.push_back(0xAA);
  ASSERT_TRUE(Token::Desserialize(longer));
  EXPECT_EQ(Token::Desserialize(longer)->TokenIndex, 5);
  // A length that runs past the end, and one that never ends.
  EXPECT_FALSE(Token::Desserialize(Bytes({0x7F, 'a', 0, 0, 0, 0})));
  // Five bytes of 0xFF give 35 bits and still announce another, more than a 32-bit length can
  // hold.
  EXPECT_FALSE(Token::Desserialize(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})));
}

TEST(BoardSnapshots, ReadBackAsWrittenAndRefuseShortOrOutOfRangeBytes) {
  BoardSnapshot board;
  board.tokens[0] = {0, 5, 41, 37};
  board.tokens[3] = {12, 0, 0, 1};
  board.previousTurnIndex = 4;
  board.nextTurnIndex = 2;
  const MoveBytes bytes = board.Serialize();
  ASSERT_EQ(bytes.size(), BoardSnapshot::kBytes);
  // Tokens lie seat after seat, four bytes each: seat 0's third token is byte 2, and seat 3's
  // first is byte 3 * 4 = 12. The two turn indexes follow at 16 and 17.
  EXPECT_EQ(bytes[2], 41);
  EXPECT_EQ(bytes[12], 12);
  auto read = BoardSnapshot::Desserialize(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->tokens, board.tokens);
  EXPECT_EQ(read->previousTurnIndex, 4);
  EXPECT_EQ(read->nextTurnIndex, 2);

  EXPECT_FALSE(BoardSnapshot::Desserialize(MoveBytes(bytes.begin(), bytes.end() - 1)));
  // Each pair spoils one byte of a fresh copy, so a refusal can only come from that byte. 41 is
  // the highest token index accepted above, and 42 is just past it.
  const std::pair<std::size_t, int> broken[] = {{0, 42}, {15, 255}, {16, 5}, {17, 0}, {17, 5}};
  for (auto [at, value] : broken) {
    MoveBytes bad = bytes;
    bad[at] = static_cast<std::uint8_t>(value);
    EXPECT_FALSE(BoardSnapshot::Desserialize(bad)) << "byte " << at << " = " << value;
  }
}

TEST(RoomNames, PrivateRoomNameIsTheCodeThenTheSize) {
  struct Case {
    const char* code;
    int size;
    const char* name;
  } cases[] = {{"1000000", 2, "10000002"}, {"9999999", 4, "99999994"}, {"4821357", 2, "48213572"}, {"4821357", 3, "4821357"}};
  // The size is appended for 2 and 4, while a size of 3 leaves the bare code.
  for (const auto& c : cases) EXPECT_EQ(MultiplayerManager::RoomNameFor(c.code, c.size), c.name) << c.code << " " << c.size;
}

}  // namespace
}  // namespace pondra
