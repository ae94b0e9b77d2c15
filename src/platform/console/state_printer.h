#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace pondra {

class Node;
class World;
class HeadlessBackend;

// The pieces of the console's printed state that the engine itself knows.
nlohmann::json NodeState(const Node& node);
// Every node under `root` (itself included), keyed by its path from the scene root.
nlohmann::json NodesUnder(const Node& root);
nlohmann::json AllNodes(const World& world);
nlohmann::json StoreState(const World& world);

// Reads a dotted key ("match.tokens.Player1.Token_1.index", array entries by number); null
// pointer when any step is missing.
const nlohmann::json* Lookup(const nlohmann::json& state, const std::string& dottedKey);

}  // namespace pondra
