// Decoding of single frames: what the decoder accepts and what it refuses, without a server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rooms/cbor_guard.h"
#include "rooms/frame_codec.h"

namespace pondra::server {
namespace {

using nlohmann::json;

TEST(CborGuardTest, RefusesWhatTheFullDecoderMustNeverSee) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
  } cases[] = {
      {"empty map", {0xA0}, true},
      {"float64", {0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, true},
      {"nothing", {}, false},
      {"two items", {0x01, 0x02}, false},
      {"map claiming 2^32 pairs", {0xBA, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"bytes longer than the frame", {0x5A, 0x00, 0x10, 0x00, 0x00, 0x01}, false},
      {"indefinite array", {0x9F, 0x01, 0xFF}, false},
      {"reserved info", {0x1C}, false},
      {"undefined", {0xF7}, false},
      {"depth 4", {0x81, 0x81, 0x81, 0x81, 0x01}, true},
      {"depth 5", {0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAcceptableCbor(c.bytes, 4), c.accepted) << c.what;
}

TEST(FrameCodecTest, TablesKeepOnlyFlatValuesOfTheAllowedTypes) {
  DecodeLimits limits;
  limits.max_table_entries = 3;
  const struct {
    json table;
    bool valid;
  } cases[] = {
      {json::object(), true},
      {{{"i", 2147483647}, {"j", -2147483648LL}, {"n", nullptr}}, true},
      {{{"b", json::binary({6, 0, 0, 0})}, {"s", "x"}, {"f", 1.5}}, true},
      {{{"i", 2147483648LL}}, false},
      {{{"i", -2147483649LL}}, false},
      {{{"a", json::array()}}, false},
      {{{"m", json::object()}}, false},
      {{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, false},
      {json::array(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidTable(c.table, limits, false), c.valid) << c.table.dump();
}

TEST(FrameCodecTest, RequestsDecodeWithTheirDefaultsAndErrorsKeepTheRequestId) {
  DecodeLimits limits;
  const auto create = json::to_cbor({{"op", "create"}, {"id", 7}, {"max", 4}});
  const auto decoded = DecodeRequest(create, limits);
  ASSERT_TRUE(decoded.request);
  EXPECT_EQ(decoded.request->id, 7u);
  const auto& body = std::get<CreateRoomRequest>(decoded.request->body);
  EXPECT_EQ(body.options.max_players, 4);
  EXPECT_TRUE(body.options.visible);
  EXPECT_TRUE(body.options.open);
  EXPECT_TRUE(body.name.empty());

  const auto bad = json::to_cbor({{"op", "join"}, {"id", 9}, {"name", std::string(65, 'n')}});
  const auto refused = DecodeRequest(bad, limits);
  EXPECT_FALSE(refused.request);
  EXPECT_EQ(refused.error.id, 9u);
  EXPECT_EQ(refused.error.op, "join");
}

}  // namespace
}  // namespace pondra::server
