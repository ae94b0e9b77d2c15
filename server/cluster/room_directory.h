#pragma once
// The room service's view of the directory that nodes share: where a named room lives, which
// rooms on other nodes are open to a random join, and how many players the other nodes hold.
// The room service calls the lookups outside its lock (each is one round trip); the directory
// reads what this node hosts through a snapshot the room service gives it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pondra::server {

struct RoomLocation {
  enum class Kind {
    Nowhere,      // no live node hosts it (or it is this node's own, for lookups of other nodes')
    Here,         // Claim: this node holds the name now
    Elsewhere,    // another live node hosts it: `node`, reachable at `url`
    Unavailable,  // the directory cannot be reached
  };
  Kind kind = Kind::Nowhere;
  std::string node;
  std::string url;
};

// One room this node hosts, as the directory publishes it.
struct HostedRoom {
  std::string game;
  std::string name;
  int max_players = 0;
  bool matchable = false;  // visible, open and not full
};

struct HostedView {
  std::vector<HostedRoom> rooms;
  std::map<std::string, std::size_t> players;  // greeted connections by game version
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  virtual const std::string& NodeId() const = 0;
  // Blocking lookups, never called with the room service's lock held.
  virtual RoomLocation Find(const std::string& game, const std::string& name) = 0;
  virtual RoomLocation Claim(const std::string& game, const std::string& name) = 0;
  virtual RoomLocation FindOpen(const std::string& game, int max_players) = 0;
  // A random search that will make room `name` on this node when nothing else is open: in one
  // step, another live node's open room (Elsewhere), or `name` listed open for this node (Here),
  // so that a search on another node at the same moment is sent to it.
  virtual RoomLocation FindOpenOrOffer(const std::string& game, int max_players, const std::string& name) = 0;
  // The offered room was made (its entries are kept from now on like every room's, and leave
  // when it stops being open), or not: its listing goes now.
  virtual void OfferMade(const std::string& game, int max_players, const std::string& name) = 0;
  virtual void WithdrawOffer(const std::string& game, int max_players, const std::string& name) = 0;
  // Cheap; callable with any lock held.
  virtual std::size_t OtherNodesPlayers(const std::string& game) const = 0;
  virtual void HostedRoomsChanged() = 0;  // publish soon rather than at the next refresh
};

}  // namespace pondra::server
