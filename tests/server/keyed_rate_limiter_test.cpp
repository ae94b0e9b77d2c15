// The token buckets behind the login, creation and collection limits, on a clock the test
// moves itself.
#include "util/keyed_rate_limiter.h"

#include <gtest/gtest.h>

namespace pondra::server {
namespace {

TEST(KeyedRateLimiterTest, ABurstOfTheCapacityThenOneTokenPerShareOfTheWindow) {
  KeyedRateLimiter limiter(5, 300'000);  // 5 per 5 minutes: one every 60 s
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.TryTake("ann", 0)) << i;
  int64_t wait = 0;
  // The third argument is optional and receives the milliseconds until the next token.
  EXPECT_FALSE(limiter.TryTake("ann", 0, &wait));
  EXPECT_EQ(wait, 60'000);
  // A refused try takes nothing and does not restart the wait: one millisecond later the token is
  // there, and it is exactly one.
  EXPECT_FALSE(limiter.TryTake("ann", 59'999, &wait));
  EXPECT_EQ(wait, 1);
  EXPECT_TRUE(limiter.TryTake("ann", 60'000));
  EXPECT_FALSE(limiter.TryTake("ann", 60'000));
  EXPECT_TRUE(limiter.TryTake("bob", 60'000)) << "keys are counted apart";
  // A long pause refills to the capacity, never beyond it.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.TryTake("ann", 10'000'000)) << i;
  EXPECT_FALSE(limiter.TryTake("ann", 10'000'000));
  // Milliseconds are rounded up to whole seconds, so a client that waits as told does not come
  // back too early: 60,001 ms become 61 s.
  EXPECT_EQ(RetryAfterSeconds(1), 1);
  EXPECT_EQ(RetryAfterSeconds(60'000), 60);
  EXPECT_EQ(RetryAfterSeconds(60'001), 61);
}

TEST(KeyedRateLimiterTest, RefundsGiveBackWhatDidNotCountAndZeroCapacityIsUnlimited) {
  KeyedRateLimiter limiter(2, 1000);
  // The clock stands still at 0, so only the refunds can let more than 2 of these tries pass.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(limiter.TryTake("dev", 0)) << i;
    limiter.Refund("dev", 0);
  }
  EXPECT_TRUE(limiter.TryTake("dev", 0));
  EXPECT_TRUE(limiter.TryTake("dev", 0));
  EXPECT_FALSE(limiter.TryTake("dev", 0));
  limiter.Refund("dev", 0);
  limiter.Refund("dev", 0);
  limiter.Refund("dev", 0);  // never above the capacity
  EXPECT_TRUE(limiter.TryTake("dev", 0));
  EXPECT_TRUE(limiter.TryTake("dev", 0));
  EXPECT_FALSE(limiter.TryTake("dev", 0));

  KeyedRateLimiter unlimited(0, 1000);
  for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(unlimited.TryTake("x", 0));
  // An unlimited limiter keeps no entry per key, so it does not grow with the number of callers.
  EXPECT_EQ(unlimited.KeyCount(), 0u);
}

TEST(KeyedRateLimiterTest, AFloodOfDistinctKeysStaysWithinTheKeyCapAndKeepsTheExhaustedOnesLimited) {
  KeyedRateLimiter limiter(3, 60'000, 1000);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.TryTake("victim", 0));
  ASSERT_FALSE(limiter.TryTake("victim", 0));
  // Each sprayed key still has 2 of its 3 tokens, while the victim has none. Dropping the victim's
  // entry to make room would give it a full bucket again, so the cap has to be kept at the expense
  // of other keys.
  for (int i = 0; i < 200'000; ++i) {
    limiter.TryTake("spray-" + std::to_string(i), 0);
    ASSERT_LE(limiter.KeyCount(), 1001u) << i;
  }
  EXPECT_FALSE(limiter.TryTake("victim", 0)) << "spraying keys does not reset an exhausted one";
}

}  // namespace
}  // namespace pondra::server
