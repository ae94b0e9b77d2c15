// Decoding of single frames: what the decoder accepts and what it refuses, without a server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rooms/frame_codec.h"

namespace pondra::server {
namespace {

using nlohmann::json;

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
