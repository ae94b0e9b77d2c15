#pragma once
// Keeps this node's entries in the room directory: its address, its player counts, the rooms it
// hosts and those open to a random join, each refreshed before it expires, from a snapshot of
// the room service taken on a thread of its own. It also reads the other nodes' player counts,
// and knows whether the directory can be reached at all.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cluster/redis_connection.h"
#include "cluster/room_directory.h"
#include "config/server_settings.h"

namespace pondra::server {

class DirectoryPublisher {
 public:
  using Snapshot = std::function<HostedView()>;
  DirectoryPublisher(const ClusterSettings& settings, RedisAddress address, std::string node_id, Snapshot snapshot);
  ~DirectoryPublisher();  // stops
  DirectoryPublisher(const DirectoryPublisher&) = delete;
  DirectoryPublisher& operator=(const DirectoryPublisher&) = delete;

  // Publishes this node at `public_url` once, then keeps it fresh. Throws std::runtime_error with
  // the reason when Redis cannot be reached or another live node has this node's id.
  void Start(const std::string& public_url);
  void Stop();   // withdraws this node's entries (as far as Redis answers) and stops refreshing
  void Nudge();  // something changed: publish soon

  bool Available() const { return available_.load(std::memory_order_acquire); }
  void ReportLost(const std::string& why);  // a lookup failed: no cross-node answers until back
  std::size_t OtherNodesPlayers(const std::string& game) const;
  // Entries written by a lookup for a room this node made since: kept fresh, and removed when
  // the room is gone or no longer open, from the next round on.
  void Adopt(std::string room_key, std::pair<std::string, std::string> open_entry);
  static int64_t WallMs();  // the open sets' scores: oldest first

 private:
  void Run();
  void Round();
  bool Publish();
  void TakeAdopted();  // on the publisher's thread
  void Withdraw();

  ClusterSettings settings_;
  RedisAddress address_;
  std::string node_id_;
  std::string public_url_;
  Snapshot snapshot_;
  std::unique_ptr<RedisConnection> connection_;  // the worker's own
  std::atomic<bool> available_{false};
  std::atomic<bool> ever_available_{false};
  std::set<std::string> published_rooms_;                         // room keys
  std::set<std::pair<std::string, std::string>> published_open_;  // (open set, member)
  std::set<std::string> lost_names_;                              // rooms another node took while away
  mutable std::mutex others_mutex_;
  std::map<std::string, std::size_t> other_players_;
  std::mutex adopted_mutex_;
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> adopted_;  // (room key, open entry)
  std::mutex mutex_;
  std::condition_variable wake_;
  bool nudged_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pondra::server
