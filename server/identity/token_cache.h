#pragma once
// The owners of recently checked tokens, by token hash, so that a record write or a room hello
// does not read the tokens table every time. Bounded in entries (the oldest go first), and an
// entry is trusted for at most `max_age_ms`: a logout on another node sharing the database is
// honoured here within that time, a logout on this node at once (Forget). Only tokens that were
// found are kept; an unknown token is looked up each time.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "records/store.h"

namespace pondra::server {

class TokenCache {
 public:
  TokenCache(std::size_t capacity, int64_t max_age_ms);

  bool enabled() const { return capacity_ > 0 && max_age_ms_ > 0; }

  // The owner cached for `token_hash`, if it was cached less than the maximum age ago.
  std::optional<TokenOwner> Find(const std::string& token_hash, int64_t now_ms);
  // Read before the database lookup whose answer is then passed to Remember: an answer read
  // before a Forget of any token is not kept, so a revoked token never comes back.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  void Remember(const std::string& token_hash, const TokenOwner& owner, int64_t now_ms, uint64_t generation);
  void Forget(const std::string& token_hash);
  std::size_t Size();

 private:
  static constexpr std::size_t kShards = 16;
  struct Entry {
    TokenOwner owner;
    int64_t cached_ms = 0;
    uint64_t order = 0;  // its place in `oldest`
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::deque<std::pair<std::string, uint64_t>> oldest;  // insertion order; stale pairs are skipped
    uint64_t next_order = 0;
  };
  Shard& ShardOf(const std::string& token_hash);
  void EvictOldest(Shard& shard);

  std::size_t capacity_;
  std::size_t shard_capacity_;
  int64_t max_age_ms_;
  std::atomic<uint64_t> generation_{0};
  std::array<Shard, kShards> shards_;
};

}  // namespace pondra::server
