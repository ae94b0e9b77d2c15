// Two pondra-server nodes sharing a room directory in one redis-server, all real processes on
// loopback: a phone on either node reaches a room of the other through the game's room client,
// random matches pair phones across nodes, player counts add up, a dead node's rooms leave the
// directory, and a lost Redis leaves each node its own rooms until it returns, when every
// node's first lookups succeed.
#include "cluster_fixture.h"

namespace pondra::testing {
namespace {

TEST_F(ClusterTest, PrivateRoomOfOneNodeIsJoinedAndRejoinedFromTheOtherAndItsCodeStaysUnique) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  RoomPlayer& host = Phone(a, "host");
  ASSERT_TRUE(host.Create("48213572", Private(2)));

  RoomPlayer& guest = Phone(b, "guest");
  ASSERT_TRUE(guest.Join("48213572"));
  EXPECT_EQ(guest.client().LocalActor(), 2);
  ExpectNoRedirectSeen(guest);
  ASSERT_TRUE(host.WaitFor("entered"));
  // The guest now talks to node a: the room relays between the two.
  ASSERT_TRUE(guest.client().RaiseEvent(7, {{"turn", 1}}, true));
  ASSERT_TRUE(host.WaitFor("event"));
  EXPECT_EQ(host.Last("event").actor, 2);

  // Dropped, back on node b, the guest re-takes its seat on node a with its cached event.
  guest.client().Disconnect();
  ASSERT_TRUE(guest.WaitFor("disconnected"));
  ASSERT_TRUE(host.WaitFor("activity"));
  guest.ClearReports();
  ASSERT_TRUE(guest.Connect(b.RoomsUrl()));
  ASSERT_TRUE(guest.Rejoin("48213572"));
  EXPECT_EQ(guest.client().LocalActor(), 2);
  ASSERT_TRUE(guest.WaitFor("event"));
  EXPECT_EQ(guest.Last("event").code, 7);
  ExpectNoRedirectSeen(guest);

  // The code is taken on every node: a create from node b is sent to node a, which refuses it.
  RoomPlayer& rival = Phone(b, "rival");
  EXPECT_FALSE(rival.Create("48213572", Private(2)));
  EXPECT_EQ(rival.LastErrorCode("create"), room_error::kNameTaken);
  // Nothing of that name anywhere: node b says so itself.
  EXPECT_FALSE(rival.Join("99999992"));
  EXPECT_EQ(rival.LastErrorCode("join"), room_error::kRoomNotFound);
}

TEST_F(ClusterTest, OnlyVersionThreeIsSentOnOlderHellosAreAnsweredAsByANodeAlone) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  RoomPlayer& host = Phone(a);
  ASSERT_TRUE(host.Create("27182812", Private(4)));
  for (const int protocol : {1, 2, 3}) {
    SCOPED_TRACE(protocol);
    RawPeer peer(loop_, b.RoomsUrl());
    peer.Send({{"op", "hello"}, {"protocol", protocol}, {"game", "0.5"}});
    ASSERT_NE(peer.WaitFor("connected"), nullptr);
    peer.Send({{"op", "join"}, {"id", 5}, {"name", "27182812"}});
    if (protocol < 3) {
      const auto* error = peer.WaitFor("error");
      ASSERT_NE(error, nullptr);
      EXPECT_EQ((*error)["code"], room_error::kRoomNotFound);
      continue;
    }
    const auto* redirect = peer.WaitFor("redirect");
    ASSERT_NE(redirect, nullptr);
    EXPECT_EQ((*redirect)["id"], 5);
    EXPECT_EQ((*redirect)["req"], "join");
    EXPECT_EQ((*redirect)["node"], "a");
    EXPECT_EQ((*redirect)["url"], a.RoomsUrl());
  }
}

TEST_F(ClusterTest, RandomMatchPairsPhonesOfTwoNodesAndEveryPhoneCountsAllPlayers) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  RoomPlayer& first = Phone(a);
  EXPECT_FALSE(first.JoinRandom(2));
  EXPECT_EQ(first.LastErrorCode("join_random"), room_error::kNoRandomMatch);
  ASSERT_TRUE(first.Create("", Random(2)));
  const std::string room = first.client().CurrentRoom()->name;
  EXPECT_EQ(room.rfind("room-a-", 0), 0u) << room;  // server-made names carry the node's id
  ASSERT_TRUE(WaitUntil([&] { return Redis({"ZCARD", keys::Open("0.5", 2)}) == 1; }));

  RoomPlayer& second = Phone(b);
  ASSERT_TRUE(second.JoinRandom(2));
  EXPECT_EQ(second.client().CurrentRoom()->name, room);
  ExpectNoRedirectSeen(second);
  ASSERT_TRUE(first.WaitFor("entered"));
  ASSERT_TRUE(first.client().RaiseEvent(1, {{"roll", 6}}, false));
  ASSERT_TRUE(second.WaitFor("event"));
  // Full now: it leaves the open rooms, and the next phone of node b finds no match.
  ASSERT_TRUE(WaitUntil([&] { return Redis({"ZCARD", keys::Open("0.5", 2)}) == 0; }));
  RoomPlayer& third = Phone(b);
  EXPECT_FALSE(third.JoinRandom(2));
  EXPECT_EQ(third.LastErrorCode("join_random"), room_error::kNoRandomMatch);

  // Two phones on node a, two on node b (the second one there by node a): four on each menu.
  RoomPlayer& fourth = Phone(a);
  for (RoomPlayer* phone : {&first, &second, &third, &fourth}) {
    EXPECT_TRUE(WaitUntil([&] { return phone->Last("stats").code == 4; })) << phone->Last("stats").code;
  }
}

TEST_F(ClusterTest, KilledNodeLeavesTheDirectoryWithinItsExpiryAndTheOtherNodePlaysOn) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  RoomPlayer& stranded = Phone(a);
  ASSERT_TRUE(stranded.Create("31415922", Private(2)));
  RoomPlayer& red = Phone(b);
  RoomPlayer& blue = Phone(b);
  ASSERT_TRUE(red.Create("16180332", Private(2)));
  ASSERT_TRUE(blue.Join("16180332"));
  EXPECT_EQ(Redis({"EXISTS", keys::Room("0.5", "31415922"), keys::Node("a")}), 2);

  a.Stop(SIGKILL);
  ASSERT_TRUE(stranded.WaitFor("disconnected"));  // the game's path for a lost server
  // Its entries expire (1 s) and nobody is sent to the dead node.
  EXPECT_TRUE(WaitUntil([&] { return Redis({"EXISTS", keys::Room("0.5", "31415922"), keys::Node("a")}) == 0; }));
  RoomPlayer& late = Phone(b);
  EXPECT_FALSE(late.Join("31415922"));
  EXPECT_EQ(late.LastErrorCode("join"), room_error::kRoomNotFound);
  // The match on node b goes on.
  ASSERT_TRUE(red.client().RaiseEvent(2, {{"move", 3}}, true));
  ASSERT_TRUE(blue.WaitFor("event"));
  EXPECT_EQ(blue.Last("event").code, 2);
}

TEST_F(ClusterTest, PhoneSentToANodeItCannotReachTakesTheGamesPathOfALostServer) {
  RedisInstance gone;
  const std::string nowhere = "ws://" + gone.address() + "/rooms";
  gone.Kill();
  NodeProcess& a = Node("a", {"--public-url", nowhere});  // a node that names a wrong address
  NodeProcess& b = Node("b");
  RoomPlayer& host = Phone(a);
  ASSERT_TRUE(host.Create("57721562", Private(2)));
  RoomPlayer& guest = Phone(b);
  ASSERT_TRUE(guest.client().JoinRoom("57721562"));
  ASSERT_TRUE(guest.WaitFor("disconnected"));
  EXPECT_EQ(guest.Count("joined") + guest.Count("error:join"), 0u);
  EXPECT_EQ(guest.client().State(), net::ClientState::Disconnected);
  // Connecting again goes to where the phone first went, node b.
  ASSERT_TRUE(guest.client().Reconnect());
  ASSERT_TRUE(guest.WaitFor("connected", 2));
}

TEST_F(ClusterTest, NodeThatCannotJoinTheDirectoryStopsWithAClearError) {
  Node("a");
  RedisInstance gone;
  const std::string unreachable = gone.address();
  gone.Kill();
  struct Case {
    const char* what;
    std::string redis;
    std::string node_id;
    std::string message;
  };
  const Case cases[] = {
      {"Redis unreachable", unreachable, "c", "cannot reach Redis at " + unreachable},
      {"node id of a live node", redis_.address(), "a", "node id 'a' is in use by the live node at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeProcess refused(dir_ / ("refused-" + c.node_id), NodeArgs(c.node_id, c.redis));
    EXPECT_EQ(refused.WaitExit(loop_), 3);
    EXPECT_NE(refused.Output().find(c.message), std::string::npos) << refused.Output();
  }
}

TEST_F(ClusterTest, KilledNodeStartsAgainAtOnceUnderItsIdAndAddressAnotherAddressWaitsForTheEntry) {
  auto args = [&](const std::string& url) {
    return std::vector<std::string>{"--db",  database_,      "--redis", redis_.address(), "--node-id", "a", "--directory-ttl-ms",
                                    "60000", "--public-url", url};
  };
  const std::string url = "ws://127.0.0.1:1/rooms";
  {
    NodeProcess first(dir_ / "first", args(url));
    ASSERT_TRUE(first.WaitListening(loop_)) << first.Output();
    first.Stop(SIGKILL);
  }
  ASSERT_EQ(Redis({"EXISTS", keys::Node("a")}), 1) << "the dead node's entry lives on";
  NodeProcess elsewhere(dir_ / "elsewhere", args("ws://127.0.0.1:2/rooms"));
  EXPECT_EQ(elsewhere.WaitExit(loop_), 3);
  EXPECT_NE(elsewhere.Output().find("node id 'a' is in use by the live node at " + url), std::string::npos) << elsewhere.Output();
  NodeProcess again(dir_ / "again", args(url));
  EXPECT_TRUE(again.WaitListening(loop_)) << again.Output();
  EXPECT_EQ(again.Stop(SIGTERM), 0);
}

TEST_F(ClusterTest, LostRedisLeavesEachNodeItsOwnRoomsRefusesJoinsAcrossNodesAndRecovers) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  RoomPlayer& host = Phone(a);
  RoomPlayer& mate = Phone(a);
  ASSERT_TRUE(host.Create("14142132", Private(4)));
  ASSERT_TRUE(mate.Join("14142132"));

  redis_.Kill();
  ASSERT_TRUE(host.client().RaiseEvent(3, {{"turn", 2}}, false));
  ASSERT_TRUE(mate.WaitFor("event"));
  RoomPlayer& neighbour = Phone(a);
  EXPECT_TRUE(neighbour.Join("14142132"));  // a room of the phone's own node needs no directory

  RoomPlayer& outsider = Phone(b);
  EXPECT_FALSE(outsider.Join("14142132"));
  EXPECT_EQ(outsider.LastErrorCode("join"), kDirectoryUnavailable);
  EXPECT_NE(outsider.Last("error:join").text.find("room directory is unreachable"), std::string::npos);
  EXPECT_FALSE(outsider.Create("17320502", Private(2)));  // its code could not be kept unique
  EXPECT_EQ(outsider.LastErrorCode("create"), kDirectoryUnavailable);
  EXPECT_NE(b.Output().find("unreachable"), std::string::npos) << b.Output();

  // Back (empty): both nodes publish themselves again and the join goes through.
  redis_.Restart();
  bool joined = false;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!joined && std::chrono::steady_clock::now() < deadline) {
    joined = outsider.Join("14142132");
    if (!joined) outsider.WaitFor("stats", outsider.Count("stats") + 1);  // the next push, then again
  }
  ASSERT_TRUE(joined) << outsider.Last("error:join").text;
  EXPECT_EQ(outsider.client().LocalActor(), 4);
  EXPECT_NE(b.Output().find("reachable again"), std::string::npos) << b.Output();
}

TEST_F(ClusterTest, AfterRedisIsKilledAndBackEveryNodesFirstLookupsSucceed) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  // Rooms on both nodes, each joined from the other node by phones all at once, so that every
  // node keeps several connections to Redis for its lookups.
  std::vector<std::string> on_a, on_b;
  for (int i = 0; i < 4; ++i) {
    on_a.push_back("6100000" + std::to_string(i));
    on_b.push_back("6200000" + std::to_string(i));
    ASSERT_TRUE(Phone(a).Create(on_a.back(), Private(4)));
    ASSERT_TRUE(Phone(b).Create(on_b.back(), Private(4)));
  }
  RoomPlayer& waiting = Phone(a);
  ASSERT_TRUE(waiting.Create("", Random(2)));
  EXPECT_EQ(JoinAllAtOnce(b, on_a), std::vector<std::string>{});
  EXPECT_EQ(JoinAllAtOnce(a, on_b), std::vector<std::string>{});

  redis_.Kill();
  RoomPlayer& host = Phone(b);
  ASSERT_TRUE(host.Create("", Private(2)));  // a room named by the node needs no directory
  ASSERT_TRUE(WaitUntil([&] { return b.Output().find("unreachable") != std::string::npos; }));
  redis_.Restart();
  // Both nodes are back in the directory, with every room they host.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return a.Output().find("reachable again") != std::string::npos &&
               b.Output().find("reachable again") != std::string::npos &&
               Redis({"EXISTS", keys::Room("0.5", on_a[3]), keys::Room("0.5", on_b[3])}) == 2 &&
               Redis({"ZCARD", keys::Open("0.5", 2)}) == 1;
      },
      15s));

  // The first lookups of each node after that, several at once: every one is answered, none
  // with "the room directory is unreachable".
  RoomPlayer& searcher = Phone(b);
  ASSERT_TRUE(searcher.client().JoinRandomRoom(2));
  RoomPlayer& creator = Phone(a);
  ASSERT_TRUE(creator.client().CreateRoom("61999990", Private(2)));
  EXPECT_EQ(JoinAllAtOnce(b, on_a), std::vector<std::string>{});
  EXPECT_EQ(JoinAllAtOnce(a, on_b), std::vector<std::string>{});
  ASSERT_TRUE(searcher.WaitFor("joined")) << searcher.LastErrorCode("join_random");
  EXPECT_EQ(searcher.client().CurrentRoom()->name, waiting.client().CurrentRoom()->name) << "the search met the open room";
  ASSERT_TRUE(creator.WaitFor("joined")) << creator.LastErrorCode("create");
  RoomPlayer& late = Phone(b);
  EXPECT_TRUE(late.Join("61999990")) << late.LastErrorCode("join") << " " << late.Last("error:join").text;
}

}  // namespace
}  // namespace pondra::testing
