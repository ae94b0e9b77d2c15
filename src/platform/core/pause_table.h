#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace pondra {

class Node;

// Which subtrees of a world's tree have their game time standing still, and since when. A node
// is paused when it is paused directly, or when it asked to stand still while covered and
// something (a window stack) says it is covered. A node below a paused node stands still too.
class PauseTable {
 public:
  enum class Flag { Direct, Covered, PauseWhileCovered };
  enum class Change { None, Paused, Resumed };

  // Sets one flag of `node` at game time `now`; says whether the node itself became paused or
  // resumed.
  Change Set(Node& node, Flag flag, bool on, double now);
  // The game time at which the clock of `node`'s subtree stopped (the earliest pause among it and
  // its ancestors that are paused now), or nothing while it runs.
  std::optional<double> FrozenSince(const Node& node) const;
  bool AnyFrozen() const { return pausedCount_ > 0; }
  // Drops the entries of destroyed nodes; true when a paused one was among them.
  bool Sweep();

 private:
  struct Entry {
    std::weak_ptr<Node> node;
    const Node* key = nullptr;
    bool direct = false;
    bool covered = false;
    bool pauseWhileCovered = false;
    bool paused = false;
    double since = 0;
    bool Wanted() const { return direct || (covered && pauseWhileCovered); }
  };
  std::vector<Entry> entries_;
  std::size_t pausedCount_ = 0;
};

}  // namespace pondra
