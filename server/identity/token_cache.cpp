#include "identity/token_cache.h"

#include <functional>

namespace pondra::server {

TokenCache::TokenCache(std::size_t capacity, int64_t max_age_ms)
    : capacity_(capacity), shard_capacity_(capacity / kShards + 1), max_age_ms_(max_age_ms) {}

TokenCache::Shard& TokenCache::ShardOf(const std::string& token_hash) {
  return shards_[std::hash<std::string>{}(token_hash) % kShards];
}

std::optional<TokenOwner> TokenCache::Find(const std::string& token_hash, int64_t now_ms) {
  if (!enabled()) return std::nullopt;
  Shard& shard = ShardOf(token_hash);
  std::lock_guard lock(shard.mutex);
  const auto it = shard.entries.find(token_hash);
  if (it == shard.entries.end()) return std::nullopt;
  // A clock stepped back counts as old too: the entry is checked again rather than trusted.
  const int64_t age = now_ms - it->second.cached_ms;
  if (age < 0 || age >= max_age_ms_) {
    shard.entries.erase(it);
    return std::nullopt;
  }
  return it->second.owner;
}

void TokenCache::Remember(const std::string& token_hash, const TokenOwner& owner, int64_t now_ms, uint64_t generation) {
  if (!enabled()) return;
  Shard& shard = ShardOf(token_hash);
  std::lock_guard lock(shard.mutex);
  if (generation_.load(std::memory_order_acquire) != generation) return;  // a token was revoked meanwhile
  auto [it, inserted] = shard.entries.insert_or_assign(token_hash, Entry{owner, now_ms, shard.next_order});
  (void)inserted;
  shard.oldest.emplace_back(token_hash, shard.next_order++);
  while (shard.entries.size() > shard_capacity_) EvictOldest(shard);
  // Pairs of entries replaced or forgotten stay behind in `oldest`; drop them before they pile up.
  if (shard.oldest.size() > 2 * shard_capacity_ + 16) {
    std::deque<std::pair<std::string, uint64_t>> live;
    for (auto& pair : shard.oldest) {
      const auto found = shard.entries.find(pair.first);
      if (found != shard.entries.end() && found->second.order == pair.second) live.push_back(std::move(pair));
    }
    shard.oldest.swap(live);
  }
}

void TokenCache::EvictOldest(Shard& shard) {
  while (!shard.oldest.empty()) {
    auto [hash, order] = std::move(shard.oldest.front());
    shard.oldest.pop_front();
    const auto found = shard.entries.find(hash);
    if (found != shard.entries.end() && found->second.order == order) {
      shard.entries.erase(found);
      return;
    }
  }
}

void TokenCache::Forget(const std::string& token_hash) {
  Shard& shard = ShardOf(token_hash);
  std::lock_guard lock(shard.mutex);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  shard.entries.erase(token_hash);
}

std::size_t TokenCache::Size() {
  std::size_t total = 0;
  for (auto& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    total += shard.entries.size();
  }
  return total;
}

}  // namespace pondra::server
