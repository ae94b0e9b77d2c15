#include "cluster/redis_room_directory.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "cluster/directory_keys.h"
#include "cluster/directory_scripts.h"

namespace pondra::server {

namespace keys = directory_keys;
namespace scripts = directory_scripts;

namespace {

// Bounds the connections kept between lookups, not those in use: with ten callers at once ten are
// open, and two are closed on return.
constexpr std::size_t kMaxIdleConnections = 8;

RedisAddress ParsedAddress(const std::string& text) {
  const auto address = RedisAddress::Parse(text);
  if (!address) throw std::invalid_argument("--redis wants HOST:PORT, got '" + text + "'");
  return *address;
}

std::string CheckedNodeId(const std::string& id) {
  if (!keys::ValidNodeId(id)) {
    throw std::invalid_argument("--node-id wants 1 to 64 letters, digits, '.', '_' or '-', got '" + id + "'");
  }
  return id;
}

}  // namespace

// The address and node id are checked in the initializer list, so a bad setting throws before the
// publisher is built. The publisher takes both members, so they must stay declared ahead of it.
RedisRoomDirectory::RedisRoomDirectory(const ClusterSettings& settings, DirectoryPublisher::Snapshot snapshot)
    : settings_(settings),
      address_(ParsedAddress(settings.redis)),
      node_id_(CheckedNodeId(settings.node_id)),
      publisher_(settings, address_, node_id_, std::move(snapshot)) {}

RedisRoomDirectory::~RedisRoomDirectory() { Stop(); }

std::unique_ptr<RedisConnection> RedisRoomDirectory::TakeIdle() {
  std::lock_guard lock(idle_mutex_);
  if (idle_.empty()) return nullptr;
  std::unique_ptr<RedisConnection> connection = std::move(idle_.back());
  idle_.pop_back();
  return connection;
}

std::optional<RedisValue> RedisRoomDirectory::Run(const std::vector<std::string>& command) {
  if (!publisher_.Available()) return std::nullopt;  // refused at once while the directory is away
  std::optional<RedisValue> reply;
  std::unique_ptr<RedisConnection> connection = TakeIdle();
  if (connection) {
    reply = connection->Command(command);
    if (!reply) {
      // A kept connection that fails most likely went to a Redis that restarted since its last
      // use, and so did the other kept ones: drop them all, and ask once more on a new
      // connection before the directory counts as lost. Every lookup may run twice: a claim
      // of a name this node holds already only holds it again.
      connection.reset();
      std::lock_guard lock(idle_mutex_);
      idle_.clear();
    }
  }
  if (!connection) {
    try {
      connection = std::make_unique<RedisConnection>(address_, std::chrono::milliseconds(settings_.redis_timeout_ms));
    } catch (const std::exception& e) {
      publisher_.ReportLost(e.what());
      publisher_.Nudge();
      return std::nullopt;
    }
    reply = connection->Command(command);
    if (!reply) {
      publisher_.ReportLost(connection->Error().empty() ? "no answer" : connection->Error());
      publisher_.Nudge();  // the publisher tries again and says when it is back
      return std::nullopt;
    }
  }
  if (reply->type == RedisValue::Type::Error) {
    spdlog::error("room directory: Redis refused a lookup: {}", reply->text);
    return std::nullopt;
  }
  std::lock_guard lock(idle_mutex_);
  if (idle_.size() < kMaxIdleConnections) idle_.push_back(std::move(connection));
  return reply;
}

// Find's script does not leave out the asking node, so a name still registered to this node can
// come back and must not send the phone to where it already is.
RoomLocation RedisRoomDirectory::Located(const RedisValue& node, const RedisValue& url) const {
  if (node.text == node_id_) return {RoomLocation::Kind::Nowhere, {}, {}};  // an old entry of this node's
  return {RoomLocation::Kind::Elsewhere, node.text, url.text};
}

RoomLocation RedisRoomDirectory::Find(const std::string& game, const std::string& name) {
  const auto reply = Run({"EVAL", scripts::kFind, "1", keys::Room(game, name), keys::kNodePrefix});
  if (!reply) return {RoomLocation::Kind::Unavailable, {}, {}};
  // The script's false arrives as Nil, which gives the default location, Nowhere.
  if (reply->type != RedisValue::Type::Array || reply->items.size() != 2) return {};
  return Located(reply->items[0], reply->items[1]);
}

RoomLocation RedisRoomDirectory::Claim(const std::string& game, const std::string& name) {
  const auto reply = Run({"EVAL", scripts::kClaim, "1", keys::Room(game, name), node_id_, std::to_string(settings_.entry_ttl_ms),
                          keys::kNodePrefix});
  if (!reply || reply->type != RedisValue::Type::Array || reply->items.empty()) return {RoomLocation::Kind::Unavailable, {}, {}};
  if (reply->items.size() == 1) {
    publisher_.Nudge();  // kept fresh from the next round on
    return {RoomLocation::Kind::Here, node_id_, {}};
  }
  return {RoomLocation::Kind::Elsewhere, reply->items[0].text, reply->items[1].text};
}

RoomLocation RedisRoomDirectory::FindOpen(const std::string& game, int max_players) {
  const auto reply =
      Run({"EVAL", scripts::kFindOpen, "1", keys::Open(game, max_players), node_id_, keys::kNodePrefix, keys::RoomPrefix(game)});
  if (!reply) return {RoomLocation::Kind::Unavailable, {}, {}};
  if (reply->type != RedisValue::Type::Array || reply->items.size() != 3) return {};
  return Located(reply->items[0], reply->items[2]);
}

RoomLocation RedisRoomDirectory::FindOpenOrOffer(const std::string& game, int max_players, const std::string& name) {
  const auto reply = Run({"EVAL", scripts::kFindOpen, "2", keys::Open(game, max_players), keys::Room(game, name), node_id_,
                          keys::kNodePrefix, keys::RoomPrefix(game), keys::OpenMember(node_id_, name),
                          std::to_string(DirectoryPublisher::WallMs()), std::to_string(settings_.entry_ttl_ms)});
  if (!reply || reply->type != RedisValue::Type::Array) return {RoomLocation::Kind::Unavailable, {}, {}};
  if (reply->items.size() == 1) return {RoomLocation::Kind::Here, node_id_, {}};
  if (reply->items.size() != 3) return {RoomLocation::Kind::Unavailable, {}, {}};
  return Located(reply->items[0], reply->items[2]);
}

void RedisRoomDirectory::OfferMade(const std::string& game, int max_players, const std::string& name) {
  publisher_.Adopt(keys::Room(game, name), {keys::Open(game, max_players), keys::OpenMember(node_id_, name)});
}

void RedisRoomDirectory::WithdrawOffer(const std::string& game, int max_players, const std::string& name) {
  Run({"ZREM", keys::Open(game, max_players), keys::OpenMember(node_id_, name)});
  Run({"EVAL", scripts::kRelease, "1", keys::Room(game, name), node_id_});
}

}  // namespace pondra::server
