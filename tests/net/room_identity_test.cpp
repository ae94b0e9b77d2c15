// Who sits in a seat: the user id comes from the hello's token, never from what a client says,
// so a dropped player's seat is re-taken only by that player. Attacked over real sockets.
#include <gtest/gtest.h>

#include <memory>

#include "raw_peer.h"
#include "rest_client.h"
#include "room_player.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
namespace room_error = net::room_error;

class RoomIdentityTest : public ::testing::Test {
 protected:
  // A raw connection greeted with `hello` (protocol, token, user as given).
  std::unique_ptr<RawPeer> Greeted(const json& hello) {
    auto peer = std::make_unique<RawPeer>(loop_, harness_.RoomsUrl());
    json message = hello;
    message["op"] = "hello";
    message["game"] = "0.5";
    peer->Send(message);
    EXPECT_NE(peer->WaitFor("connected"), nullptr) << hello.dump();
    return peer;
  }
  ServerHarness harness_;
  net::NetLoop loop_;
};

TEST_F(RoomIdentityTest, ADroppedSeatIsRetakenOnlyByTheTokensOwner) {
  RoomPlayer victim(loop_, "victim"), friend_(loop_, "friend");
  ASSERT_TRUE(victim.Connect(harness_.RoomsUrl()));
  ASSERT_TRUE(victim.Create("r", net::RoomOptions{2, false, true, 60000, 60000}));
  ASSERT_TRUE(victim.client().SetLocalPlayerProperties({{"Info", std::string("victim")}}));
  ASSERT_TRUE(friend_.Connect(harness_.RoomsUrl()));
  ASSERT_TRUE(friend_.Join("r"));
  victim.client().Disconnect();  // the victim's seat (actor 1) is kept for it, inactive
  ASSERT_TRUE(friend_.WaitFor("activity"));
  ASSERT_TRUE(friend_.Last("activity").inactive);

  const std::string mallory_token = victim.GuestToken(harness_.RoomsUrl(), "mallory");
  const struct {
    const char* attack;
    json hello;
    std::string user_prefix;  // what the service calls the attacker
  } attacks[] = {
      {"a version 1 hello naming the victim", {{"protocol", 1}, {"user", "victim"}}, "anonymous#"},
      {"a version 2 hello without a token naming the victim", {{"protocol", 2}, {"user", "victim"}}, "anonymous#"},
      {"another player's own token naming the victim",
       {{"protocol", 2}, {"token", mallory_token}, {"user", "victim"}},
       "mallory"},
  };
  for (const auto& a : attacks) {
    auto attacker = Greeted(a.hello);
    const std::string user = (*attacker->WaitFor("connected"))["user"];
    EXPECT_EQ(user.rfind(a.user_prefix, 0), 0u) << a.attack << ": " << user;
    attacker->Send({{"op", "join"}, {"id", 5}, {"name", "r"}, {"rejoin", true}});
    const auto* rejoin = attacker->WaitFor("error");
    ASSERT_NE(rejoin, nullptr) << a.attack;
    EXPECT_EQ((*rejoin)["code"], room_error::kNoSeatToRejoin) << a.attack;
    attacker->Send({{"op", "join"}, {"id", 6}, {"name", "r"}});
    const auto* join = attacker->WaitFor("error", 2);
    ASSERT_NE(join, nullptr) << a.attack;
    EXPECT_EQ((*join)["code"], room_error::kRoomFull) << a.attack << ": the reserved seat stays reserved";
    EXPECT_EQ(attacker->Count("joined"), 0u) << a.attack;
  }

  // A forged token is refused and leaves the connection un-greeted; it may say hello again.
  RawPeer forger(loop_, harness_.RoomsUrl());
  forger.Send({{"op", "hello"}, {"protocol", 2}, {"game", "0.5"}, {"token", "forged"}, {"user", "victim"}});
  const auto* refused = forger.WaitFor("error");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ((*refused)["code"], room_error::kBadToken);
  forger.Send({{"op", "join"}, {"name", "r"}, {"rejoin", true}});
  const auto* not_greeted = forger.WaitFor("error", 2);
  ASSERT_NE(not_greeted, nullptr);
  EXPECT_EQ((*not_greeted)["code"], room_error::kInvalidOperation);
  forger.Send({{"op", "hello"}, {"protocol", 2}, {"game", "0.5"}, {"token", mallory_token}});
  EXPECT_NE(forger.WaitFor("connected"), nullptr);

  // The victim, with its own token, takes its seat back: same actor, same properties.
  ASSERT_TRUE(victim.Connect(harness_.RoomsUrl()));
  ASSERT_TRUE(victim.Rejoin("r"));
  EXPECT_EQ(victim.client().LocalActor(), 1);
  EXPECT_EQ(*net::Find<std::string>(victim.client().Member(1)->properties, "Info"), "victim");
  ASSERT_TRUE(friend_.WaitFor("activity", 2));
  EXPECT_FALSE(friend_.Last("activity").inactive);
}

TEST_F(RoomIdentityTest, WithoutATokenAConnectionSeesTheLobbyAndPlaysUnderAnIdNobodyCanTakeOver) {
  RoomPlayer player(loop_, "player");
  ASSERT_TRUE(player.Connect(harness_.RoomsUrl()));
  auto first = Greeted({{"protocol", 2}});
  auto second = Greeted({{"protocol", 2}});
  const std::string first_user = (*first->WaitFor("connected"))["user"];
  const std::string second_user = (*second->WaitFor("connected"))["user"];
  EXPECT_EQ(first_user.rfind("anonymous#", 0), 0u);
  EXPECT_NE(first_user, second_user);
  EXPECT_EQ((*second->WaitFor("connected"))["players"], 3) << "the count the game shows before login";
  EXPECT_EQ((*second->WaitFor("connected"))["protocol"], 2);

  // An anonymous member plays, but once gone its seat has no owner who could come back.
  first->Send({{"op", "create"}, {"name", "anon"}, {"max", 2}, {"player_ttl", 60000}, {"empty_ttl", 60000}});
  ASSERT_NE(first->WaitFor("joined"), nullptr);
  first.reset();
  second->Send({{"op", "join"}, {"name", "anon"}, {"rejoin", true}});
  const auto* rejoin = second->WaitFor("error");
  ASSERT_NE(rejoin, nullptr);
  EXPECT_EQ((*rejoin)["code"], room_error::kNoSeatToRejoin);
  // '#' is in no record key, so no device can be claimed under an anonymous id.
  net::RestClient rest(loop_, harness_.HttpBase());
  net::LoginReply claim;
  rest.ClaimGuest(first_user, [&](net::LoginReply r) { claim = std::move(r); });
  loop_.PollUntil([&] { return claim.status != 0; }, std::chrono::seconds(5));
  EXPECT_EQ(claim.status, 400);
}

}  // namespace
}  // namespace pondra::testing
