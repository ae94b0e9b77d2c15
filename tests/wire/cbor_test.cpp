// The wire format's CBOR pieces: the well-formedness guard every decoder of untrusted frames
// runs first, and the head reader the in-place fast paths and the load generator use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wire/cbor_guard.h"
#include "wire/cbor_head.h"

namespace pondra::wire {
namespace {

TEST(CborGuardTest, RefusesWhatTheFullDecoderMustNeverSeeAndSaysWhy) {
  using V = CborVerdict;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    CborVerdict verdict;
  } cases[] = {
      {"empty map", {0xA0}, V::kAcceptable},
      {"float64", {0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, V::kAcceptable},
      {"nothing", {}, V::kMalformed},
      {"two items", {0x01, 0x02}, V::kMalformed},
      {"map claiming 2^32 pairs", {0xBA, 0xFF, 0xFF, 0xFF, 0xFF}, V::kMalformed},
      {"bytes longer than the frame", {0x5A, 0x00, 0x10, 0x00, 0x00, 0x01}, V::kMalformed},
      {"indefinite array", {0x9F, 0x01, 0xFF}, V::kMalformed},
      {"reserved info", {0x1C}, V::kMalformed},
      {"undefined", {0xF7}, V::kUnsupported},
      {"a tag", {0xC1, 0x01}, V::kUnsupported},
      {"depth 4", {0x81, 0x81, 0x81, 0x81, 0x01}, V::kAcceptable},
      {"depth 5", {0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, V::kTooDeep},
      {"-2^63", {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, V::kAcceptable},
      {"below -2^63", {0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}, V::kUnsupported},
      {"-2^64, well-formed", {0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, V::kUnsupported},
      {"2^64 - 1", {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, V::kAcceptable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckCbor(c.bytes, 4), c.verdict) << c.what;
    EXPECT_EQ(IsAcceptableCbor(c.bytes, 4), c.verdict == V::kAcceptable) << c.what;
  }
}

TEST(CborHeadTest, SkipAndIntStopAtTheEndOfTheBytesAndAtTheDepthLimit) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool skipped;  // Skip(2) takes the whole item
  } cases[] = {
      {"map of two pairs", {0xA2, 0x61, 'a', 0x01, 0x61, 'b', 0x82, 0x01, 0x02}, true},
      {"float64", {0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, true},
      {"depth 2", {0x81, 0x81, 0x01}, true},
      {"depth 3", {0x81, 0x81, 0x81, 0x01}, false},
      {"text longer than the bytes", {0x65, 'a', 'b'}, false},
      {"map claiming 2^32 pairs", {0xBA, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"array missing an item", {0x82, 0x01}, false},
      {"tag", {0xC1, 0x01}, false},
      {"indefinite map", {0xBF, 0xFF}, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    HeadReader in(c.bytes);
    EXPECT_EQ(in.Skip(2) && in.AtEnd(), c.skipped) << c.what;
  }
  const struct {
    std::vector<uint8_t> bytes;
    bool read;
    int64_t value;
  } ints[] = {
      {{0x17}, true, 23},
      {{0x38, 0x63}, true, -100},
      {{0x1B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, INT64_MAX},
      {{0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, INT64_MIN},
      {{0x1B, 0x80, 0, 0, 0, 0, 0, 0, 0}, false, 0},  // 2^63 does not fit
      {{0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}, false, 0},  // -1 - 2^63 neither
      {{0x19, 0x01}, false, 0},                       // cut short
      {{0x61, 'a'}, false, 0},                        // not an integer
  };
  for (const auto& c : ints) {
    HeadReader in(c.bytes);
    int64_t value = 0;
    ASSERT_EQ(in.Int(value), c.read) << static_cast<int>(c.bytes[0]);
    if (c.read) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(CborHeadTest, HeadsAreWrittenInTheirShortestFormAndReadBackSo) {
  // The values sit on both sides of each change in head size.
  for (const uint64_t value : {0ULL, 23ULL, 24ULL, 255ULL, 256ULL, 65535ULL, 65536ULL, 0xFFFFFFFFULL, 0x100000000ULL}) {
    std::vector<uint8_t> out;
    PutHead(out, cbor_major::kArray, value);
    // Up to 23 the argument fits in the first byte; above that 1, 2, 4 or 8 bytes follow it. So 24
    // takes 2 bytes, 256 takes 3, 65536 takes 5 and 2^32 takes 9.
    const std::size_t expected_size = value < 24 ? 1 : value <= 0xFF ? 2 : value <= 0xFFFF ? 3 : value <= 0xFFFFFFFF ? 5 : 9;
    EXPECT_EQ(out.size(), expected_size) << value;
    HeadReader in(out);
    uint8_t major = 0;
    uint64_t arg = 0;
    bool shortest = false;
    ASSERT_TRUE(in.Head(major, arg, shortest)) << value;
    EXPECT_EQ(major, cbor_major::kArray);
    EXPECT_EQ(arg, value);
    EXPECT_TRUE(shortest) << value;
    EXPECT_TRUE(in.AtEnd());
  }
  const std::vector<uint8_t> wide_for_small = {0x19, 0x00, 0x05};  // 5 in two bytes
  HeadReader in(wide_for_small);
  uint8_t major = 0;
  uint64_t arg = 0;
  // Starts as true, the opposite of the expected answer, so the check below fails if Head leaves
  // it unset. Head still reads the wide form and only flags it; refusing it is up to the caller.
  bool shortest = true;
  ASSERT_TRUE(in.Head(major, arg, shortest));
  EXPECT_EQ(arg, 5u);
  EXPECT_FALSE(shortest);
}

}  // namespace
}  // namespace pondra::wire
