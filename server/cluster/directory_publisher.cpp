#include "cluster/directory_publisher.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "cluster/directory_keys.h"
#include "cluster/directory_scripts.h"

namespace pondra::server {

namespace keys = directory_keys;
namespace scripts = directory_scripts;

namespace {

// Nudges closer together than this are published in one round.
constexpr std::chrono::milliseconds kMinimumGap{20};

}  // namespace

int64_t DirectoryPublisher::WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void DirectoryPublisher::Adopt(std::string room_key, std::pair<std::string, std::string> open_entry) {
  {
    std::lock_guard lock(adopted_mutex_);
    adopted_.emplace_back(std::move(room_key), std::move(open_entry));
  }
  Nudge();
}

void DirectoryPublisher::TakeAdopted() {
  std::lock_guard lock(adopted_mutex_);
  for (auto& [room_key, open_entry] : adopted_) {
    published_rooms_.insert(std::move(room_key));
    published_open_.insert(std::move(open_entry));
  }
  adopted_.clear();
}

DirectoryPublisher::DirectoryPublisher(const ClusterSettings& settings, RedisAddress address, std::string node_id,
                                       Snapshot snapshot)
    : settings_(settings), address_(std::move(address)), node_id_(std::move(node_id)), snapshot_(std::move(snapshot)) {
  // Without a configured interval, a third of the lifetime is used: 15000 ms gives 5000, so an
  // entry outlives a missed round. The floor of 1 covers lifetimes under 3 ms.
  if (settings_.refresh_ms <= 0) settings_.refresh_ms = std::max(settings_.entry_ttl_ms / 3, 1);
}

DirectoryPublisher::~DirectoryPublisher() { Stop(); }

void DirectoryPublisher::Start(const std::string& public_url) {
  public_url_ = public_url;
  connection_ = std::make_unique<RedisConnection>(address_, std::chrono::milliseconds(settings_.redis_timeout_ms));
  const auto holder = connection_->Command({"GET", keys::Node(node_id_)});
  if (!holder) throw std::runtime_error("Redis at " + address_.ToString() + " did not answer: " + connection_->Error());
  if (holder->type == RedisValue::Type::Error) throw std::runtime_error("Redis at " + address_.ToString() + ": " + holder->text);
  if (holder->type == RedisValue::Type::Text && holder->text != public_url_) {
    throw std::runtime_error("node id '" + node_id_ + "' is in use by the live node at " + holder->text +
                             " (choose another --node-id, or wait " + std::to_string(settings_.entry_ttl_ms) +
                             " ms for its entry to expire)");
  }
  if (!Publish())
    throw std::runtime_error("Redis at " + address_.ToString() + " refused the node's entries: " + connection_->Error());
  available_ = true;
  ever_available_ = true;
  spdlog::info("node '{}' joined the room directory at Redis {} as {}", node_id_, address_.ToString(), public_url_);
  thread_ = std::thread([this] { Run(); });
}

void DirectoryPublisher::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Returns at once if Start never got as far as the thread, or if a stop has already begun.
    if (stopping_ || !thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Withdraw();
}

// The flag stays set until the worker takes it, so a nudge sent during a round is not lost.
void DirectoryPublisher::Nudge() {
  {
    std::lock_guard lock(mutex_);
    nudged_ = true;
  }
  wake_.notify_one();
}

void DirectoryPublisher::ReportLost(const std::string& why) {
  if (available_.exchange(false)) {
    spdlog::error(
        "room directory at Redis {} unreachable ({}): this node keeps its own rooms and refuses joins "
        "across nodes until it is back",
        address_.ToString(), why);
  }
  std::lock_guard lock(others_mutex_);
  other_players_.clear();  // no longer known
}

// Gives 0 for an unknown game and also while the directory is lost, because the totals are cleared
// then.
std::size_t DirectoryPublisher::OtherNodesPlayers(const std::string& game) const {
  std::lock_guard lock(others_mutex_);
  const auto it = other_players_.find(game);
  return it == other_players_.end() ? 0 : it->second;
}

void DirectoryPublisher::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::milliseconds(settings_.refresh_ms), [&] { return stopping_ || nudged_; });
    if (stopping_) break;
    // Cleared before the round, not after: a change that comes once the snapshot is taken sets it
    // again and gets a round of its own. The lock is released meanwhile so that Nudge never waits
    // for Redis.
    nudged_ = false;
    lock.unlock();
    Round();
    lock.lock();
    // Only stopping cuts this pause short; nudges gather in the flag and lead to a single round
    // afterwards.
    wake_.wait_for(lock, kMinimumGap, [&] { return stopping_; });
  }
}

void DirectoryPublisher::Round() {
  if (!connection_ || !connection_->Ok()) {
    try {
      connection_ = std::make_unique<RedisConnection>(address_, std::chrono::milliseconds(settings_.redis_timeout_ms));
    } catch (const std::exception& e) {
      connection_.reset();
      ReportLost(e.what());
      return;
    }
  }
  if (!Publish()) {
    ReportLost(connection_->Error().empty() ? "no answer" : connection_->Error());
    // Dropped only after its error text has been read; the next round opens a new connection.
    connection_.reset();
    return;
  }
  if (!available_.exchange(true)) {
    // At the level of the outage's own line, so whoever saw it start sees it end.
    spdlog::warn("room directory at Redis {} reachable again: joins across nodes resume", address_.ToString());
  }
}

bool DirectoryPublisher::Publish() {
  // Before the snapshot: a room adopted now is in it, so its entries are not taken for a gone room's.
  TakeAdopted();
  const HostedView view = snapshot_();
  const std::string ttl = std::to_string(settings_.entry_ttl_ms);
  std::vector<std::vector<std::string>> commands;
  commands.push_back({"SET", keys::Node(node_id_), public_url_, "PX", ttl});
  commands.push_back({"SADD", keys::kNodes, node_id_});
  const std::string players_key = keys::Players(node_id_);
  commands.push_back({"MULTI"});
  commands.push_back({"DEL", players_key});
  std::vector<std::string> counts = {"HSET", players_key};
  for (const auto& [game, count] : view.players) {
    counts.push_back(game);
    counts.push_back(std::to_string(count));
  }
  if (counts.size() > 2) commands.push_back(std::move(counts));
  commands.push_back({"PEXPIRE", players_key, ttl});
  commands.push_back({"EXEC"});

  std::set<std::string> rooms;
  std::set<std::pair<std::string, std::string>> open;
  const std::size_t first_room = commands.size();
  std::vector<std::string> room_names;
  for (const HostedRoom& room : view.rooms) {
    const std::string key = keys::Room(room.game, room.name);
    rooms.insert(key);
    room_names.push_back(key);
    commands.push_back({"EVAL", scripts::kRefresh, "1", key, node_id_, ttl});
  }
  const std::string score = std::to_string(WallMs());
  for (const HostedRoom& room : view.rooms) {
    if (!room.matchable) continue;
    std::pair<std::string, std::string> entry{keys::Open(room.game, room.max_players), keys::OpenMember(node_id_, room.name)};
    commands.push_back({"ZADD", entry.first, "NX", score, entry.second});
    open.insert(std::move(entry));
  }
  for (const auto& entry : published_open_) {
    if (!open.contains(entry)) commands.push_back({"ZREM", entry.first, entry.second});
  }
  for (const auto& key : published_rooms_) {
    if (!rooms.contains(key)) commands.push_back({"EVAL", scripts::kRelease, "1", key, node_id_});
  }
  commands.push_back({"EVAL", scripts::kOtherPlayers, "1", keys::kNodes, node_id_, keys::kNodePrefix, keys::kPlayersPrefix});

  const auto replies = connection_->Pipeline(commands);
  if (!replies) return false;
  for (std::size_t i = 0; i < replies->size(); ++i) {
    if ((*replies)[i].type == RedisValue::Type::Error) {
      spdlog::error("room directory: Redis refused {}: {}", commands[i][0], (*replies)[i].text);
    }
  }
  // A room whose name another node took while this one was away stays this node's alone.
  std::set<std::string> lost;
  for (std::size_t i = 0; i < room_names.size(); ++i) {
    const RedisValue& reply = (*replies)[first_room + i];
    if (reply.type == RedisValue::Type::Integer && reply.integer == 0) {
      lost.insert(room_names[i]);
      if (!lost_names_.contains(room_names[i])) {
        spdlog::warn(
            "room directory: {} is hosted by another node now; this node's room of that name is reached "
            "only by its members",
            room_names[i]);
      }
    }
  }
  lost_names_ = std::move(lost);
  std::map<std::string, std::size_t> others;
  const RedisValue& totals = replies->back();
  for (std::size_t i = 0; i + 1 < totals.items.size(); i += 2) {
    others[totals.items[i].text] = static_cast<std::size_t>(std::strtoull(totals.items[i + 1].text.c_str(), nullptr, 10));
  }
  {
    std::lock_guard lock(others_mutex_);
    other_players_ = std::move(others);
  }
  published_rooms_ = std::move(rooms);
  published_open_ = std::move(open);
  return true;
}

void DirectoryPublisher::Withdraw() {
  try {
    if (!connection_ || !connection_->Ok()) {
      connection_ = std::make_unique<RedisConnection>(address_, std::chrono::milliseconds(settings_.redis_timeout_ms));
    }
  } catch (const std::exception&) {
    return;  // the entries expire by themselves
  }
  TakeAdopted();
  std::vector<std::vector<std::string>> commands;
  commands.push_back({"DEL", keys::Node(node_id_), keys::Players(node_id_)});
  commands.push_back({"SREM", keys::kNodes, node_id_});
  for (const auto& key : published_rooms_) commands.push_back({"EVAL", scripts::kRelease, "1", key, node_id_});
  for (const auto& [set, member] : published_open_) commands.push_back({"ZREM", set, member});
  if (connection_->Pipeline(commands)) spdlog::info("node '{}' left the room directory", node_id_);
  connection_.reset();
}

}  // namespace pondra::server
