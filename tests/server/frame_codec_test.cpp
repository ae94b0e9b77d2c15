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
      {{{"s", "K\xC3\xB6nig"}}, true},
      {{{"s", "a\xC3("}}, false},        // text that is not UTF-8 is never relayed
      {{{"s", "\xED\xA0\x80"}}, false},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidTable(c.table, limits, false), c.valid) << c.table.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// What the relay's fast path refuses, the general decoder refuses too: text values that are not
// UTF-8, and integers beyond 64 bits (a negative below -2^63 once read as 0).
TEST(FrameCodecTest, TheGeneralDecoderRefusesWhatTheFastPathRefuses) {
  const DecodeLimits limits;
  // {"code":1,"data":{"s":<text>},"op":"event"} with the text's bytes as given.
  const auto event_with_text = [](std::vector<uint8_t> text) {
    std::vector<uint8_t> frame = {0xA3, 0x64, 'c', 'o', 'd', 'e', 0x01, 0x64, 'd', 'a', 't', 'a', 0xA1, 0x61, 's'};
    frame.push_back(static_cast<uint8_t>(0x60 | text.size()));
    frame.insert(frame.end(), text.begin(), text.end());
    frame.insert(frame.end(), {0x62, 'o', 'p', 0x65, 'e', 'v', 'e', 'n', 't'});
    return frame;
  };
  // {"op":"ping","t":<negative head>}
  const auto ping_with_negative = [](std::vector<uint8_t> head) {
    std::vector<uint8_t> frame = {0xA2, 0x62, 'o', 'p', 0x64, 'p', 'i', 'n', 'g', 0x61, 't'};
    frame.insert(frame.end(), head.begin(), head.end());
    return frame;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> frame;
    bool accepted;
  } cases[] = {
      {"event with UTF-8 text", event_with_text({'K', 0xC3, 0xB6}), true},
      {"event with a cut character", event_with_text({'K', 0xC3}), false},
      {"event with an overlong slash", event_with_text({0xC0, 0xAF}), false},
      {"ping at -2^63", ping_with_negative({0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true},
      {"ping below -2^63", ping_with_negative({0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}), false},
      {"ping at -2^64", ping_with_negative({0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"ping at 2^63", ping_with_negative({0x1B, 0x80, 0, 0, 0, 0, 0, 0, 0}), false},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeRequest(c.frame, limits);
    EXPECT_EQ(decoded.request.has_value(), c.accepted) << c.what;
    // Each of these is well-formed CBOR: a refusal names the content, not the form.
    if (!decoded.request) {
      EXPECT_EQ(decoded.error.message.find("well-formed"), std::string::npos) << c.what << ": " << decoded.error.message;
    }
    const bool fast = ParseCanonicalEvent(c.frame, limits).has_value() || ParseCanonicalPing(c.frame).has_value();
    EXPECT_EQ(fast, c.accepted) << c.what;
    if (decoded.request) {
      if (const auto* ping = std::get_if<PingRequest>(&decoded.request->body)) {
        EXPECT_EQ(ping->client_time, INT64_MIN) << c.what;
      }
    }
  }
}

TEST(FrameCodecTest, RequestsDecodeWithTheirDefaultsAndErrorsKeepTheRequestId) {
  DecodeLimits limits;
  // Only the operation, the id and the player limit are given, so the visible and open flags and
  // the empty name checked below come from the defaults.
  const auto create = json::to_cbor({{"op", "create"}, {"id", 7}, {"max", 4}});
  const auto decoded = DecodeRequest(create, limits);
  ASSERT_TRUE(decoded.request);
  EXPECT_EQ(decoded.request->id, 7u);
  const auto& body = std::get<CreateRoomRequest>(decoded.request->body);
  EXPECT_EQ(body.options.max_players, 4);
  EXPECT_TRUE(body.options.visible);
  EXPECT_TRUE(body.options.open);
  EXPECT_TRUE(body.name.empty());

  // A name of 65 characters is refused under the default limits. The error still carries id 9 and
  // the operation, which lets a client match it to its request.
  const auto bad = json::to_cbor({{"op", "join"}, {"id", 9}, {"name", std::string(65, 'n')}});
  const auto refused = DecodeRequest(bad, limits);
  EXPECT_FALSE(refused.request);
  EXPECT_EQ(refused.error.id, 9u);
  EXPECT_EQ(refused.error.op, "join");
}

}  // namespace
}  // namespace pondra::server
