#pragma once
// Where the room directory keeps what in Redis. Every key starts with "pondra:". A game
// version is written with its length in front, so no version and room name run into another.
//   pondra:nodes                      set of node ids that have published themselves
//   pondra:node:NODE                  the node's public room URL; expires with the node
//   pondra:players:NODE               hash: game version -> greeted connections; expires with the node
//   pondra:room:LEN:GAME:NAME         the id of the node hosting the room; expires with the node
//   pondra:open:LEN:GAME:MAX          sorted set "NODE:NAME" of rooms open to a random join, oldest first
#include <string>

namespace pondra::server::directory_keys {

inline const std::string kNodes = "pondra:nodes";
inline const std::string kNodePrefix = "pondra:node:";
inline const std::string kPlayersPrefix = "pondra:players:";

inline std::string GamePart(const std::string& game) { return std::to_string(game.size()) + ":" + game + ":"; }
inline std::string Node(const std::string& node) { return kNodePrefix + node; }
inline std::string Players(const std::string& node) { return kPlayersPrefix + node; }
inline std::string RoomPrefix(const std::string& game) { return "pondra:room:" + GamePart(game); }
inline std::string Room(const std::string& game, const std::string& name) { return RoomPrefix(game) + name; }
inline std::string Open(const std::string& game, int max_players) {
  return "pondra:open:" + GamePart(game) + std::to_string(max_players);
}
inline std::string OpenMember(const std::string& node, const std::string& name) { return node + ":" + name; }

// Node ids go into keys and members split at the first ':': letters, digits, '.', '_', '-'.
inline bool ValidNodeId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace pondra::server::directory_keys
