// The cache of checked tokens never outlives what it stands for: a logout is honoured at once on
// its node and within the cache's age on another node sharing the database, an account token
// still expires on time, and the cache stays within its bound. The read connections of the
// SQLite store serve many threads at once while records are written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "identity/identity_store.h"
#include "identity/token_cache.h"
#include "records/postgres_store.h"
#include "records/store.h"
#include "server_harness.h"
#include "test_stores.h"

namespace pondra::testing {
namespace {

using server::IdentityStore;
using server::PasswordHashCost;
using server::TokenCache;
using server::TokenOwner;

constexpr int64_t kCacheMs = 1000;
constexpr int64_t kTtlS = 3600;

// One node's view: the identity layer over its own store, read against a clock the test moves.
struct Node {
  Node(std::unique_ptr<server::Store> opened, std::atomic<int64_t>& clock)
      : store(std::move(opened)),
        identity(*store, PasswordHashCost::Minimal, kTtlS, kCacheMs, 1024, 0, [&clock] { return clock.load(); }) {}
  std::unique_ptr<server::Store> store;
  IdentityStore identity;
};

// Waits (bounded) until `done` holds.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class NodesTest : public ::testing::Test {
 protected:
  std::atomic<int64_t> clock_{1'000'000'000'000};
  std::filesystem::path dir_ = FreshTempDir("token-cache");
  ~NodesTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
};

TEST_F(NodesTest, ALogoutIsHonouredAtOnceOnItsNodeAndWithinTheCacheAgeOnAnother) {
  const std::string db = PostgresCluster::Shared().FreshDatabase();
  Node a(server::OpenStore(db), clock_);
  Node b(server::OpenStore(db), clock_);
  const auto login = a.identity.Login("ann", "pw");
  ASSERT_EQ(login.outcome, server::LoginOutcome::Ok);
  ASSERT_TRUE(a.identity.Authenticate(login.token));  // both nodes have it cached now
  ASSERT_TRUE(b.identity.Authenticate(login.token));
  ASSERT_TRUE(b.identity.AuthenticateCached(login.token));

  ASSERT_TRUE(a.identity.Revoke(login.token));
  EXPECT_FALSE(a.identity.AuthenticateCached(login.token)) << "the revoking node forgets it at once";
  EXPECT_FALSE(a.identity.Authenticate(login.token));
  EXPECT_FALSE(a.identity.Revoke(login.token));
  // The other node trusts its cache for less than its age, then asks the database again.
  clock_ += kCacheMs - 1;
  EXPECT_TRUE(b.identity.AuthenticateCached(login.token)) << "within the bound the other node still has it";
  EXPECT_FALSE(b.identity.Revoke(login.token)) << "a revocation is never reported twice";
  clock_ += 1;
  EXPECT_FALSE(b.identity.AuthenticateCached(login.token));
  EXPECT_FALSE(b.identity.Authenticate(login.token));
}

TEST_F(NodesTest, ACachedAccountTokenExpiresOnTimeAndAGuestsNever) {
  Node node(server::OpenStore((dir_ / "server.db").string()), clock_);
  const auto login = node.identity.Login("ann", "pw");
  const auto guest = node.identity.ClaimDevice("dev-g");
  ASSERT_EQ(login.outcome, server::LoginOutcome::Ok);
  ASSERT_EQ(guest.outcome, server::ClaimOutcome::Ok);
  ASSERT_TRUE(node.identity.Authenticate(login.token));
  ASSERT_TRUE(node.identity.Authenticate(guest.token));
  // Just before the end of its life the cached token still works; at its end it does not, even
  // though its cache entry is younger than the cache's age.
  clock_ += kTtlS * 1000 - kCacheMs / 2;
  ASSERT_TRUE(node.identity.Authenticate(login.token));
  clock_ += kCacheMs / 2;
  EXPECT_FALSE(node.identity.AuthenticateCached(login.token));
  EXPECT_FALSE(node.identity.Authenticate(login.token));
  EXPECT_TRUE(node.identity.Authenticate(guest.token));
}

TEST(TokenCacheTest, AnAnswerReadBeforeARevocationIsNotKept) {
  TokenCache cache(1024, kCacheMs);
  const TokenOwner owner{"123", std::string("ann"), 5};
  // A lookup reads the database, a logout deletes and forgets the token, then the lookup's
  // (stale) answer arrives: it must not bring the token back.
  const uint64_t seen = cache.Generation();
  cache.Forget("hash-1");
  cache.Remember("hash-1", owner, 10, seen);
  EXPECT_FALSE(cache.Find("hash-1", 10));
  cache.Remember("hash-1", owner, 10, cache.Generation());
  ASSERT_TRUE(cache.Find("hash-1", 10));
  EXPECT_EQ(cache.Find("hash-1", 10)->key, "123");
  EXPECT_FALSE(cache.Find("hash-1", 10 + kCacheMs)) << "older than its age";
  EXPECT_FALSE(cache.Find("hash-1", 10)) << "and gone once found too old";
  cache.Remember("hash-1", owner, 10, cache.Generation());
  EXPECT_FALSE(cache.Find("hash-1", 9)) << "a clock stepped back does not extend trust";
}

TEST(TokenCacheTest, StaysWithinItsBoundKeepingTheNewest) {
  constexpr std::size_t kCapacity = 256;
  TokenCache cache(kCapacity, kCacheMs);
  for (int i = 0; i < 20000; ++i) {
    cache.Remember("hash-" + std::to_string(i), TokenOwner{std::to_string(i), std::nullopt, 0}, 0, cache.Generation());
    if (i % 3 == 0) cache.Forget("hash-" + std::to_string(i - 1));  // forgotten pairs must not pile up either
  }
  EXPECT_LE(cache.Size(), kCapacity + 16);  // each of 16 shards rounds its share up
  EXPECT_GE(cache.Size(), kCapacity / 2);
  EXPECT_TRUE(cache.Find("hash-19999", 0));
  EXPECT_FALSE(cache.Find("hash-0", 0));
  TokenCache off(0, kCacheMs);
  off.Remember("hash-1", TokenOwner{"1", std::nullopt, 0}, 0, off.Generation());
  EXPECT_FALSE(off.Find("hash-1", 0));
}

// Readers on every thread while the writer commits: each read sees a whole record, either the
// one before or one written since, and every write lands.
TEST_F(NodesTest, SqliteReadConnectionsServeManyThreadsWhileRecordsAreWritten) {
  auto store = server::OpenStore((dir_ / "server.db").string());
  const std::string first = R"({"UserName":"w","TotalWinningHands":0})";
  std::atomic<int> committed{0};
  store->Put("k", first, [&](bool ok) { committed += ok; });
  ASSERT_TRUE(WaitUntil([&] { return committed.load() == 1; }));
  constexpr int kWrites = 200;
  std::atomic<bool> writing{true};
  std::atomic<int> bad_reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (writing.load()) {
        const auto body = store->Get("k");
        if (!body || body->rfind(R"({"UserName":"w","TotalWinningHands":)", 0) != 0) ++bad_reads;
        if (store->TopRows({}).rows != 1) ++bad_reads;
      }
    });
  }
  for (int i = 1; i <= kWrites; ++i) {
    store->Put("k", R"({"UserName":"w","TotalWinningHands":)" + std::to_string(i) + "}", [&](bool ok) { committed += ok; });
  }
  const bool all_committed = WaitUntil([&] { return committed.load() == kWrites + 1; });
  writing = false;
  for (auto& r : readers) r.join();
  ASSERT_TRUE(all_committed);
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_EQ(store->Get("k"), R"({"UserName":"w","TotalWinningHands":)" + std::to_string(kWrites) + "}");
  EXPECT_EQ(store->Count(), 1u);
  EXPECT_GE(store->Commits(), 2u);
}

}  // namespace
}  // namespace pondra::testing
