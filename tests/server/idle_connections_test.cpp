// The list of HTTP connections waiting for a request, from which the one idle longest is shed
// when the server runs out of descriptors.
#include "transport/idle_connections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pondra::server {
namespace {

TEST(IdleConnectionsTest, ShedsTheLongestIdleOnceAndNeverABusyOrClosedConnection) {
  IdleConnections idle;
  std::vector<std::string> shed;
  auto connection = [&](const std::string& name) {
    return std::make_unique<IdleConnections::Registration>(idle, [&shed, name] { shed.push_back(name); });
  };
  auto a = connection("a");
  auto b = connection("b");
  auto c = connection("c");
  auto d = connection("d");
  EXPECT_FALSE(idle.ShedOldest()) << "registered but never idle";

  a->MarkIdle();
  b->MarkIdle();
  c->MarkIdle();
  d->MarkIdle();
  a->MarkBusy();  // a request came on a
  a->MarkIdle();  // and was answered: a is now the newest idle
  b->MarkBusy();  // b is serving a request
  c.reset();      // c closed

  ASSERT_TRUE(idle.ShedOldest());
  ASSERT_TRUE(idle.ShedOldest());
  EXPECT_FALSE(idle.ShedOldest()) << "b is busy and each idle one is shed only once";
  EXPECT_EQ(shed, (std::vector<std::string>{"d", "a"}));

  b->MarkIdle();  // a shed connection that is still open and idle again can be shed again
  d->MarkIdle();
  ASSERT_TRUE(idle.ShedOldest());
  EXPECT_EQ(shed.back(), "b");
}

}  // namespace
}  // namespace pondra::server
