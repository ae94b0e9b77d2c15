// The periodic stats push goes out in slices of the clients, so that a round of pushes does not
// reach every connection at the same moment; over one round every greeted client still gets
// exactly one.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "metrics/server_metrics.h"
#include "rooms/room_service.h"

namespace pondra::server {
namespace {

using nlohmann::json;

class StatsCounter : public ClientOutbox {
 public:
  void Send(Frame frame) override { stats += json::from_cbor(*frame).value("op", "") == "stats"; }
  void Close(int, std::string) override {}
  int stats = 0;
};

TEST(StatsPushTest, EachSliceReachesItsOwnClientsAndARoundReachesEveryGreetedClientOnce) {
  ServerMetrics metrics;
  RoomService rooms(RoomLimits{}, metrics);
  constexpr ClientId kClients = 40;
  std::vector<std::shared_ptr<StatsCounter>> outboxes;
  for (ClientId id = 1; id <= kClients; ++id) {
    outboxes.push_back(std::make_shared<StatsCounter>());
    rooms.Open(id, outboxes.back());
    if (id != 7) {  // client 7 never says hello: it gets no stats
      rooms.HandleFrame(id, json::to_cbor(json{{"op", "hello"}, {"protocol", 1}, {"game", "g"}}), 0);
    }
  }
  for (const uint32_t slices : {1u, 3u, 8u, 64u}) {
    for (auto& o : outboxes) o->stats = 0;
    for (uint32_t slice = 0; slice < slices; ++slice) {
      rooms.PushStats(1000, slice, slices);
      int reached = 0;
      for (auto& o : outboxes) reached += o->stats > 0;
      // After slices 0..slice: the greeted clients whose id falls in one of them, no more.
      int expected = 0;
      for (ClientId id = 1; id <= kClients; ++id) expected += id != 7 && id % slices <= slice;
      EXPECT_EQ(reached, expected) << slices << " slices, after slice " << slice;
    }
    for (ClientId id = 1; id <= kClients; ++id) {
      EXPECT_EQ(outboxes[id - 1]->stats, id == 7 ? 0 : 1) << "client " << id << ", " << slices << " slices";
    }
  }
}

// The slices follow the clients: one greeted after the slices were made is pushed to in its own
// slice, and one that left is not pushed to any more, nor does its going lose the others of its
// slice.
TEST(StatsPushTest, ClientsGreetedOrGoneAfterTheFirstPushAreCountedInTheirSlice) {
  ServerMetrics metrics;
  RoomService rooms(RoomLimits{}, metrics);
  constexpr uint32_t kSlices = 4;
  std::map<ClientId, std::shared_ptr<StatsCounter>> outboxes;
  const auto greet = [&](ClientId id) {
    outboxes[id] = std::make_shared<StatsCounter>();
    rooms.Open(id, outboxes[id]);
    rooms.HandleFrame(id, json::to_cbor(json{{"op", "hello"}, {"protocol", 1}, {"game", "g"}}), 0);
  };
  for (ClientId id = 1; id <= 12; ++id) greet(id);  // slice 1: clients 1, 5 and 9
  rooms.PushStats(0, 1, kSlices);
  greet(13);               // slice 1, after the slices were made
  rooms.Disconnect(1, 0);  // two of slice 1's first three
  rooms.Disconnect(9, 0);
  rooms.Disconnect(6, 0);  // another slice's
  rooms.Open(21, std::make_shared<StatsCounter>());
  rooms.Disconnect(21, 0);  // never greeted: in no slice
  for (auto& [id, o] : outboxes) o->stats = 0;
  for (uint32_t slice = 0; slice < kSlices; ++slice) rooms.PushStats(1000, slice, kSlices);
  for (const auto& [id, o] : outboxes) {
    const bool gone = id == 1 || id == 9 || id == 6;
    EXPECT_EQ(o->stats, gone ? 0 : 1) << "client " << id;
  }
}

}  // namespace
}  // namespace pondra::server
