// The relay's fast path: an event read in place and forwarded as its own bytes must give every
// receiver exactly what decoding and encoding again gives, and anything the fast path is not
// sure of must be left to the general decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "metrics/server_metrics.h"
#include "rooms/frame_codec.h"
#include "rooms/room_service.h"

namespace pondra::server {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// The report the general path makes: decode, then encode the event report from the table.
Bytes GeneralReport(const Bytes& frame, int sender) {
  // Decodes under the same default limits the fast path gets in these tests, so a difference in
  // the result comes from the path and not from the limits. A frame the decoder refuses fails the
  // test here and yields empty bytes, because ASSERT macros cannot be used in a function that
  // returns a value.
  const auto decoded = DecodeRequest(frame, DecodeLimits{});
  EXPECT_TRUE(decoded.request) << decoded.error.message;
  if (!decoded.request) return {};
  const auto& event = std::get<RaiseEventRequest>(decoded.request->body);
  // The sender comes from the caller, since the request carries none; the request's cache flag and
  // id are not part of the report.
  return EncodeReport(json{{"op", "event"}, {"code", event.code}, {"sender", sender}, {"data", event.data}});
}

// An event request as the client library writes it.
Bytes LibraryEvent(int code, const json& data, bool cache, uint32_t id) {
  // nlohmann's json keeps object keys sorted, so the order in this list does not matter: the map
  // goes out as cache, code, data, id, op. The table's keys are sorted the same way, and that is
  // the order the fast path insists on.
  return json::to_cbor(json{{"op", "event"}, {"code", code}, {"data", data}, {"cache", cache}, {"id", id}});
}

TEST(RoomEventRelayTest, EventsAsTheLibraryWritesThemAreRelayedByteForByteAsBefore) {
  const json tables[] = {
      json::object(),
      nullptr,
      {{"p", json::binary(Bytes(16, 0xAB))}, {"t", -123456}},
      {{"i0", 0},
       {"i23", 23},
       {"i24", 24},
       {"i255", 255},
       {"i256", 256},
       {"i65535", 65535},
       {"i65536", 65536},
       {"imax", std::numeric_limits<int32_t>::max()}},
      {{"n1", -1}, {"n24", -24}, {"n25", -25}, {"n256", -256}, {"n257", -257}, {"nmin", std::numeric_limits<int32_t>::min()}},
      {{"s0", ""},
       {"s23", std::string(23, 's')},
       {"s24", std::string(24, 's')},
       {"s256", std::string(256, 's')},
       {"utf8", "d\xC3\xA9j\xC3\xA0 vu"}},
      {{"b0", json::binary(Bytes{})}, {"b300", json::binary(Bytes(300, 7))}},
      {{"half", 1.5},
       {"double", 0.1},
       {"nan", std::nan("")},
       {"inf", std::numeric_limits<double>::infinity()},
       {"ninf", -std::numeric_limits<double>::infinity()},
       {"nzero", -0.0},
       {"big", 1e300}},
      {{"a", true}, {"ab", false}, {"b", nullptr}, {"\xC3\xA9t\xC3\xA9", 1}, {"Z", 2}},
  };
  for (const auto& table : tables) {
    for (const int sender : {1, 23, 24, 300}) {
      const Bytes frame = LibraryEvent(7, table, sender == 24, 99);
      const auto event = ParseCanonicalEvent(frame, DecodeLimits{});
      ASSERT_TRUE(event) << table.dump();
      EXPECT_EQ(event->id, 99u);
      EXPECT_EQ(event->code, 7);
      EXPECT_EQ(event->cache, sender == 24);
      EXPECT_EQ(EncodeEventReport(event->code, sender, event->data), GeneralReport(frame, sender)) << table.dump();
    }
  }
  // Without a data key the report carries null, as the general path gives it.
  const Bytes bare = json::to_cbor(json{{"op", "event"}, {"code", 255}});
  const auto event = ParseCanonicalEvent(bare, DecodeLimits{});
  ASSERT_TRUE(event);
  EXPECT_EQ(EncodeEventReport(event->code, 2, event->data), GeneralReport(bare, 2));
}

TEST(RoomEventRelayTest, AnythingUnusualIsLeftToTheGeneralDecoder) {
  const Bytes good = LibraryEvent(1, {{"a", 1}, {"b", 2}}, false, 5);
  ASSERT_TRUE(ParseCanonicalEvent(good, DecodeLimits{}));
  // {"code":1,"data":<table>,"op":"event"} around a hand-made table.
  const auto around = [](Bytes table) {
    Bytes frame = {0xA3, 0x64, 'c', 'o', 'd', 'e', 0x01, 0x64, 'd', 'a', 't', 'a'};
    frame.insert(frame.end(), table.begin(), table.end());
    frame.insert(frame.end(), {0x62, 'o', 'p', 0x65, 'e', 'v', 'e', 'n', 't'});
    return frame;
  };
  ASSERT_TRUE(ParseCanonicalEvent(around({0xA1, 0x61, 'a', 0x01}), DecodeLimits{}));
  DecodeLimits two_entries;
  two_entries.max_table_entries = 2;
  const struct {
    const char* what;
    Bytes frame;
    bool general_accepts;  // what DecodeRequest says: the fast path must never decide alone
  } cases[] = {
      {"keys out of order", around({0xA2, 0x61, 'b', 0x01, 0x61, 'a', 0x02}), true},
      {"a key twice", around({0xA2, 0x61, 'a', 0x01, 0x61, 'a', 0x02}), true},
      {"integer in a longer head than needed", around({0xA1, 0x61, 'a', 0x18, 0x05}), true},
      {"map length in a longer head than needed", around({0xB8, 0x01, 0x61, 'a', 0x01}), true},
      {"half float the encoder writes as a single", around({0xA1, 0x61, 'a', 0xF9, 0x3C, 0x00}), true},
      {"double the encoder writes as a single", around({0xA1, 0x61, 'a', 0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), true},
      {"NaN as a single float", around({0xA1, 0x61, 'a', 0xFA, 0x7F, 0xC0, 0x00, 0x00}), true},
      {"text that is not UTF-8 (refused by both)", around({0xA1, 0x61, 'a', 0x61, 0xFF}), false},
      {"integer beyond 32 bits", around({0xA1, 0x61, 'a', 0x1A, 0x80, 0, 0, 0}), false},
      {"nested map", around({0xA1, 0x61, 'a', 0xA0}), false},
      {"array value", around({0xA1, 0x61, 'a', 0x80}), false},
      {"empty key", around({0xA1, 0x60, 0x01}), false},
      {"key not UTF-8", around({0xA1, 0x61, 0xFF, 0x01}), false},
      {"undefined value", around({0xA1, 0x61, 'a', 0xF7}), false},
      {"truncated", Bytes(good.begin(), good.end() - 1), false},
      {"a byte too many",
       [&] {
         Bytes b = good;
         b.push_back(0x00);
         return b;
       }(),
       false},
      {"unknown key", json::to_cbor(json{{"op", "event"}, {"code", 1}, {"extra", 1}}), true},
      {"another op", json::to_cbor(json{{"op", "props"}, {"code", 1}, {"props", json::object()}}), true},
      {"code missing", json::to_cbor(json{{"op", "event"}, {"data", nullptr}}), false},
      {"code too large", json::to_cbor(json{{"op", "event"}, {"code", 256}}), false},
      {"negative id", json::to_cbor(json{{"op", "event"}, {"code", 1}, {"id", -1}}), false},
      {"cache not a boolean", json::to_cbor(json{{"op", "event"}, {"code", 1}, {"cache", 1}}), false},
      {"cache as a one-byte simple value",
       [] {
         Bytes b = json::to_cbor(json{{"op", "event"}, {"code", 1}, {"cache", true}});
         b[7] = 0xF8;  // "cache" is the first key: A3 65 'cache' F5
         b.insert(b.begin() + 8, 0x15);
         return b;
       }(),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseCanonicalEvent(c.frame, DecodeLimits{})) << c.what;
    EXPECT_EQ(DecodeRequest(c.frame, DecodeLimits{}).request.has_value(), c.general_accepts) << c.what;
  }
  // The table limits hold on the fast path too.
  const Bytes three = LibraryEvent(1, {{"a", 1}, {"b", 2}, {"c", 3}}, false, 1);
  EXPECT_FALSE(ParseCanonicalEvent(three, two_entries));
  EXPECT_FALSE(DecodeRequest(three, two_entries).request);
}

class Recorder : public ClientOutbox {
 public:
  // Copies the bytes out of the frame, so the test can compare them later whatever the service
  // does with its own handle.
  void Send(Frame frame) override { frames.push_back(*frame); }
  void Close(int, std::string) override {}
  std::vector<Bytes> frames;
};

TEST(RoomEventRelayTest, EveryMemberGetsTheSameReportWhicheverPathTheEventTook) {
  ServerMetrics metrics;
  RoomService rooms(RoomLimits{}, metrics);
  std::vector<std::shared_ptr<Recorder>> outboxes;
  for (ClientId id = 1; id <= 3; ++id) {
    outboxes.push_back(std::make_shared<Recorder>());
    rooms.Open(id, outboxes.back());
    rooms.HandleFrame(
        id, json::to_cbor(json{{"op", "hello"}, {"protocol", 1}, {"game", "g"}, {"user", "u" + std::to_string(id)}}), 0);
    const json join = id == 1 ? json{{"op", "create"}, {"name", "r"}} : json{{"op", "join"}, {"name", "r"}};
    rooms.HandleFrame(id, json::to_cbor(join), 0);
  }
  for (auto& o : outboxes) o->frames.clear();
  // The same event twice from actor 2: canonical, then with its table's keys out of order.
  rooms.HandleFrame(2, LibraryEvent(3, {{"a", 1}, {"b", "x"}}, true, 8), 1);
  const Bytes shuffled = {0xA4, 0x64, 'c',  'o', 'd', 'e', 0x03, 0x64, 'd',  'a',  't', 'a', 0xA2, 0x61, 'b', 0x61, 'x', 0x61,
                          'a',  0x01, 0x65, 'c', 'a', 'c', 'h',  'e',  0xF5, 0x62, 'o', 'p', 0x65, 'e',  'v', 'e',  'n', 't'};
  rooms.HandleFrame(2, shuffled, 2);
  const Bytes expected = EncodeReport(json{{"op", "event"}, {"code", 3}, {"sender", 2}, {"data", {{"a", 1}, {"b", "x"}}}});
  EXPECT_TRUE(outboxes[1]->frames.empty()) << "the sender gets no copy";
  for (const int receiver : {0, 2}) {
    ASSERT_EQ(outboxes[receiver]->frames.size(), 2u);
    EXPECT_EQ(outboxes[receiver]->frames[0], expected);
    EXPECT_EQ(outboxes[receiver]->frames[1], expected);
  }
  EXPECT_EQ(rooms.Counts().cached_events, 2u);
  EXPECT_EQ(metrics.events_in.load(), 2u);
  EXPECT_EQ(metrics.events_out.load(), 4u);
  // Not greeted: the fast path does not skip the hello check.
  auto stranger = std::make_shared<Recorder>();
  rooms.Open(9, stranger);
  rooms.HandleFrame(9, LibraryEvent(3, json::object(), false, 4), 3);
  ASSERT_EQ(stranger->frames.size(), 1u);
  const json error = json::from_cbor(stranger->frames[0]);
  EXPECT_EQ(error["op"], "error");
  EXPECT_EQ(error["msg"], "hello first");
}

// The pong the general path makes for a ping request.
Bytes GeneralPong(const Bytes& frame, int32_t server_time) {
  const auto decoded = DecodeRequest(frame, DecodeLimits{});
  EXPECT_TRUE(decoded.request) << decoded.error.message;
  if (!decoded.request) return {};
  const auto& ping = std::get<PingRequest>(decoded.request->body);
  // Id and t are echoed from the request, with the decoder's defaults where the frame has none;
  // only the server time is supplied here.
  return EncodeReport(json{{"op", "pong"}, {"id", decoded.request->id}, {"t", ping.client_time}, {"time", server_time}});
}

TEST(RoomEventRelayTest, PingsAreAnsweredWithThePongTheGeneralPathGives) {
  const int64_t times[] = {
      0, 23, 24, 255, 256, 65536, std::numeric_limits<int64_t>::max(), -1, -24, -25, -257, std::numeric_limits<int64_t>::min()};
  for (const int64_t t : times) {
    for (const uint32_t id : {0u, 23u, 300u, std::numeric_limits<uint32_t>::max()}) {
      for (const int32_t server_time : {0, 1000, -5, std::numeric_limits<int32_t>::min()}) {
        const Bytes frame = json::to_cbor(json{{"op", "ping"}, {"id", id}, {"t", t}});
        const auto ping = ParseCanonicalPing(frame);
        ASSERT_TRUE(ping) << t;
        EXPECT_EQ(ping->id, id);
        EXPECT_EQ(ping->client_time, t);
        EXPECT_EQ(EncodePongReport(ping->id, ping->client_time, server_time), GeneralPong(frame, server_time)) << t;
      }
    }
  }
  // Without id or t the general path's defaults, 0.
  const Bytes bare = json::to_cbor(json{{"op", "ping"}});
  const auto ping = ParseCanonicalPing(bare);
  ASSERT_TRUE(ping);
  EXPECT_EQ(EncodePongReport(ping->id, ping->client_time, 7), GeneralPong(bare, 7));
}

TEST(RoomEventRelayTest, UnusualPingsAreLeftToTheGeneralDecoder) {
  const struct {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"another op", json::to_cbor(json{{"op", "stats"}, {"id", 1}})},
      {"an extra key", json::to_cbor(json{{"op", "ping"}, {"id", 1}, {"t", 2}, {"x", 3}})},
      {"no op", json::to_cbor(json{{"id", 1}, {"t", 2}})},
      {"a negative id", json::to_cbor(json{{"op", "ping"}, {"id", -1}})},
      {"an id beyond 32 bits", json::to_cbor(json{{"op", "ping"}, {"id", uint64_t{1} << 32}})},
      {"t beyond 64-bit signed", json::to_cbor(json{{"op", "ping"}, {"t", std::numeric_limits<uint64_t>::max()}})},
      {"t a float", json::to_cbor(json{{"op", "ping"}, {"t", 1.5}})},
      {"t a text", json::to_cbor(json{{"op", "ping"}, {"t", "1"}})},
      {"a repeated key", Bytes{0xA3, 0x62, 'o', 'p', 0x64, 'p', 'i', 'n', 'g', 0x61, 't', 0x01, 0x61, 't', 0x02}},
      {"trailing bytes", Bytes{0xA1, 0x62, 'o', 'p', 0x64, 'p', 'i', 'n', 'g', 0x00}},
      {"an indefinite map", Bytes{0xBF, 0x62, 'o', 'p', 0x64, 'p', 'i', 'n', 'g', 0xFF}},
      {"cut short", Bytes{0xA2, 0x62, 'o', 'p', 0x64, 'p', 'i', 'n', 'g', 0x61, 't'}},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseCanonicalPing(c.frame)) << c.what;
  // Long forms of small numbers decode to the same values the general decoder reads.
  const Bytes long_heads{0xA3, 0x62, 'o', 'p', 0x64, 'p', 'i', 'n', 'g', 0x62, 'i', 'd', 0x19, 0x00, 0x05, 0x61, 't', 0x38, 0x00};
  const auto ping = ParseCanonicalPing(long_heads);
  ASSERT_TRUE(ping);
  EXPECT_EQ(EncodePongReport(ping->id, ping->client_time, 3), GeneralPong(long_heads, 3));
}

}  // namespace
}  // namespace pondra::server
