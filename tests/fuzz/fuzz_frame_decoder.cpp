// libFuzzer target: untrusted frames into the decoder (the relay's fast path checked against
// the general one) and on into a live room service. The
// input is split at each "\xff\xfe" into successive frames from two alternating clients that
// are already greeted and share a room, so sequences of operations are explored too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>

#include "rooms/frame_codec.h"
#include "rooms/room_service.h"

namespace {

using namespace pondra::server;

class NullOutbox : public ClientOutbox {
 public:
  void Send(Frame frame) override { bytes_ += frame->size(); }
  void Close(int, std::string) override {}
  std::size_t bytes_ = 0;
};

void Feed(RoomService& rooms, ClientId client, const nlohmann::json& message, int64_t now) {
  const auto frame = nlohmann::json::to_cbor(message);
  rooms.HandleFrame(client, frame, now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> input(data, size);
  const DecodeResult decoded = DecodeRequest(input, DecodeLimits{});
  // The relay's fast path may only take what the general decoder takes, and must then give the
  // same event and the same report bytes.
  if (const auto fast = ParseCanonicalEvent(input, DecodeLimits{})) {
    if (!decoded.request) __builtin_trap();
    const auto* event = std::get_if<RaiseEventRequest>(&decoded.request->body);
    if (!event || event->code != fast->code || event->cache != fast->cache || decoded.request->id != fast->id) {
      __builtin_trap();
    }
    const auto general =
        EncodeReport(nlohmann::json{{"op", "event"}, {"code", event->code}, {"sender", 3}, {"data", event->data}});
    if (EncodeEventReport(fast->code, 3, fast->data) != general) __builtin_trap();
  }
  // And the other way round: what the general decoder takes, written again as the client
  // library writes it, the fast path takes too, so the two refuse the same values (text that is
  // not UTF-8, numbers out of range).
  if (decoded.request) {
    if (const auto* event = std::get_if<RaiseEventRequest>(&decoded.request->body)) {
      const auto rewritten = nlohmann::json::to_cbor(nlohmann::json{
          {"op", "event"}, {"id", decoded.request->id}, {"code", event->code}, {"data", event->data}, {"cache", event->cache}});
      const auto fast = ParseCanonicalEvent(rewritten, DecodeLimits{});
      if (!fast || fast->code != event->code || fast->cache != event->cache) __builtin_trap();
    }
    if (const auto* ping = std::get_if<PingRequest>(&decoded.request->body)) {
      const auto rewritten =
          nlohmann::json::to_cbor(nlohmann::json{{"op", "ping"}, {"id", decoded.request->id}, {"t", ping->client_time}});
      const auto fast = ParseCanonicalPing(rewritten);
      if (!fast || fast->client_time != ping->client_time) __builtin_trap();
    }
  }
  if (const auto ping = ParseCanonicalPing(input)) {
    if (!decoded.request) __builtin_trap();
    const auto* general_ping = std::get_if<PingRequest>(&decoded.request->body);
    if (!general_ping || general_ping->client_time != ping->client_time || decoded.request->id != ping->id) __builtin_trap();
    const auto general =
        EncodeReport(nlohmann::json{{"op", "pong"}, {"id", decoded.request->id}, {"t", general_ping->client_time}, {"time", -9}});
    if (EncodePongReport(ping->id, ping->client_time, -9) != general) __builtin_trap();
  }

  static ServerMetrics metrics;
  RoomLimits limits;
  limits.max_cached_events_per_room = 16;
  RoomService rooms(limits, metrics);
  for (ClientId id : {ClientId{1}, ClientId{2}}) {
    rooms.Open(id, std::make_shared<NullOutbox>());
    Feed(rooms, id, {{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", "u" + std::to_string(id)}}, 0);
  }
  Feed(rooms, 1, {{"op", "create"}, {"name", "r"}, {"max", 4}, {"player_ttl", 5}, {"empty_ttl", 5}}, 0);
  Feed(rooms, 2, {{"op", "join"}, {"name", "r"}}, 0);

  int64_t now = 1;
  ClientId sender = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 <= size; ++i) {
    const bool at_end = i + 1 == size;
    const bool split = i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE;
    if (!split && !at_end) continue;
    const std::size_t end = split ? i : size;
    rooms.HandleFrame(sender, input.subspan(start, end - start), now);
    rooms.Tick(now += 3);
    sender = sender == 1 ? 2 : 1;
    start = end + 2;
    i = end + 1;
  }
  rooms.Disconnect(2, now);
  rooms.Tick(now + 100);
  rooms.Disconnect(1, now + 100);
  rooms.Tick(now + 200);
  const auto counts = rooms.Counts();
  if (counts.rooms != 0 || counts.clients != 0) __builtin_trap();  // everything must expire
  return 0;
}
