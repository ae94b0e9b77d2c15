/*
 * Tracks pause flags per node and derives from them whether the node is paused and since when. Set
 * keeps pausedCount_ equal to the number of paused entries, which lets FrozenSince return early
 * when nothing is paused. Sweep must keep that count right too when it drops dead entries.
 */
#include "platform/core/pause_table.h"

#include <algorithm>

#include "platform/core/node.h"

namespace pondra {

PauseTable::Change PauseTable::Set(Node& node, Flag flag, bool on, double now) {
  // The address alone is not enough: a new node may be allocated where a freed one was, so an
  // expired entry never matches.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == &node && !e.node.expired(); });
  if (it == entries_.end()) {
    if (!on) return Change::None;
    entries_.push_back({node.weak_from_this(), &node});
    it = entries_.end() - 1;
  }
  Entry& e = *it;
  switch (flag) {
    case Flag::Direct: e.direct = on; break;
    case Flag::Covered: e.covered = on; break;
    case Flag::PauseWhileCovered: e.pauseWhileCovered = on; break;
  }
  Change change = Change::None;
  // PauseWhileCovered alone changes nothing; once Covered is set as well, the node becomes paused
  // and since takes that moment. Adding Direct later leaves since as it was.
  if (e.Wanted() != e.paused) {
    e.paused = !e.paused;
    if (e.paused) {
      e.since = now;
      ++pausedCount_;
      change = Change::Paused;
    } else {
      --pausedCount_;
      change = Change::Resumed;
    }
  }
  // With no flag left the node cannot be paused, so dropping the entry leaves the count right.
  if (!e.direct && !e.covered && !e.pauseWhileCovered) entries_.erase(it);
  return change;
}

std::optional<double> PauseTable::FrozenSince(const Node& node) const {
  if (pausedCount_ == 0) return std::nullopt;
  std::optional<double> since;
  // A node paused at 5 under a parent paused at 3 has stood still since 3.
  for (const Node* n = &node; n; n = n->Parent())
    for (const Entry& e : entries_)
      if (e.paused && e.key == n && !e.node.expired()) since = since ? std::min(*since, e.since) : e.since;
  return since;
}

bool PauseTable::Sweep() {
  bool pausedGone = false;
  std::erase_if(entries_, [&](const Entry& e) {
    // The expiry test must come first, as key dangles once the node has been freed.
    if (!e.node.expired() && !e.key->IsDestroyed()) return false;
    if (e.paused) {
      --pausedCount_;
      pausedGone = true;
    }
    return true;
  });
  return pausedGone;
}

}  // namespace pondra
