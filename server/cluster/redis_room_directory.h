#pragma once
// The room directory kept in Redis (docs/operations.md, key layout in directory_keys.h): the
// lookups a node makes when a phone asks for a room it does not host, and the publisher that
// keeps this node's own entries fresh.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cluster/directory_publisher.h"
#include "cluster/redis_connection.h"
#include "cluster/room_directory.h"
#include "config/server_settings.h"

namespace pondra::server {

class RedisRoomDirectory final : public RoomDirectory {
 public:
  // Throws std::invalid_argument for a malformed address or node id. Nothing is connected yet.
  RedisRoomDirectory(const ClusterSettings& settings, DirectoryPublisher::Snapshot snapshot);
  ~RedisRoomDirectory() override;

  void Start(const std::string& public_url) { publisher_.Start(public_url); }  // throws, see DirectoryPublisher
  void Stop() { publisher_.Stop(); }

  const std::string& NodeId() const override { return node_id_; }
  RoomLocation Find(const std::string& game, const std::string& name) override;
  RoomLocation Claim(const std::string& game, const std::string& name) override;
  RoomLocation FindOpen(const std::string& game, int max_players) override;
  RoomLocation FindOpenOrOffer(const std::string& game, int max_players, const std::string& name) override;
  void OfferMade(const std::string& game, int max_players, const std::string& name) override;
  void WithdrawOffer(const std::string& game, int max_players, const std::string& name) override;
  std::size_t OtherNodesPlayers(const std::string& game) const override { return publisher_.OtherNodesPlayers(game); }
  void HostedRoomsChanged() override { publisher_.Nudge(); }

 private:
  // One lookup; on a kept connection that fails, once more on a new one. Nothing when the
  // directory cannot answer (then it counts as lost until the publisher reaches it again).
  std::optional<RedisValue> Run(const std::vector<std::string>& command);
  std::unique_ptr<RedisConnection> TakeIdle();
  RoomLocation Located(const RedisValue& node, const RedisValue& url) const;

  ClusterSettings settings_;
  RedisAddress address_;
  std::string node_id_;
  DirectoryPublisher publisher_;
  std::mutex idle_mutex_;
  std::vector<std::unique_ptr<RedisConnection>> idle_;  // lookups' connections, one per caller at a time
};

}  // namespace pondra::server
