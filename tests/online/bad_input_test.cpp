// A peer is not trusted to be well-formed: every bad event is logged and dropped, and every
// phone's match stays as it was.
#include <gtest/gtest.h>

#include "online/turn_payloads.h"
#include "online_table.h"
#include "room_player.h"

namespace pondra::test {
namespace {

struct Snapshot {
  std::map<int, TokenIndexes> board;
  int dice = 0;
  Player turn = Player::Player1;
  bool movable = false, moved = false;
  std::size_t pending = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(OnlineTable& t, int n) {
  MatchEngine* g = t.Rules(n);
  return {t.BoardByMember(n), g->Dice1, g->PlayerTurn, g->IsDice1IsMovable, g->IsDice1IsMoved, t.Turns(n)->PendingMoves()};
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.ready);
    ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(t.StartRandom(n, 4));
    ASSERT_TRUE(t.WaitReal([&] { return t.Client(3).InRoom(); }));
    ASSERT_TRUE(peer.JoinRandom(4));
    peer.client().SetLocalPlayerProperties({{"PlayerNumber", 4}});
    Flush();
    ASSERT_TRUE(t.WaitReal([&] { return t.Turn(1) == 1 && t.Turn(2) == 1 && t.Turn(3) == 1; }));
    t.table().RunFrames(2);
  }
  // What the peer sent has reached every phone, and every phone has handled it.
  void Flush() {
    peer.client().Ping();
    ASSERT_TRUE(peer.WaitFor("pong", ++pongs));
    t.table().Fence(true);
    t.table().RunFrames(1);
  }
  void Send(std::uint8_t code, const net::Table& data) {
    peer.client().RaiseEvent(code, data, true);
    Flush();
  }

  OnlineTable t{3};
  net::NetLoop loop;
  testing::RoomPlayer peer{loop, "peer"};
  std::size_t pongs = 0;
};

net::Value Move(const MoveBytes& bytes) { return net::Value(bytes); }

TEST_F(BadInput, MalformedEventsAreLoggedAndDroppedOnEveryPhone) {
  struct Case {
    std::uint8_t code;
    net::Table data;
    const char* log;
  } cases[] = {
      {1, {{"move", Move(DiceValue{6}.Serialize())}}, "without \"turn\" or \"move\""},
      {1, {{"turn", 1}}, "without \"turn\" or \"move\""},
      {2, {{"turn", 1}, {"move", 5}}, "\"move\" is not bytes"},
      {1, {{"turn", 1}, {"move", std::string("six")}}, "\"move\" is not bytes"},
      {1, {{"turn", 1}, {"move", Move({6, 0})}}, "the die value is short"},
      {1, {{"turn", 1}, {"move", Move(DiceValue{7}.Serialize())}}, "die value 7 is not 1 to 6"},
      {1, {{"turn", 1}, {"move", Move(DiceValue{0}.Serialize())}}, "die value 0 is not 1 to 6"},
      {2, {{"turn", 1}, {"move", Move({0x07, 'T', 'o'})}}, "the token is short or malformed"},
      {2, {{"turn", 1}, {"move", Move(Token{"Token_9", 0}.Serialize())}}, "no token is named 'Token_9'"},
      // Well-formed, but the peer's seat is not the one to move (turn 1 is number 1's).
      {1, {{"turn", 1}, {"move", Move(DiceValue{6}.Serialize())}}, "that player's seat is not to move"},
      {2, {{"turn", 1}, {"move", Move(Token{"Token_1", 0}.Serialize())}}, "that player's seat is not to move"},
  };
  const Snapshot before[] = {Take(t, 1), Take(t, 2), Take(t, 3)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const std::size_t lines[] = {t.world(1).Logs().size(), t.world(2).Logs().size(), t.world(3).Logs().size()};
    Send(c.code, c.data);
    for (int n = 1; n <= 3; ++n) {
      bool logged = false;
      const auto& logs = t.world(n).Logs();
      for (std::size_t i = lines[n - 1]; i < logs.size(); ++i) logged = logged || logs[i].text.find(c.log) != std::string::npos;
      EXPECT_TRUE(logged) << "phone " << n;
      EXPECT_TRUE(Take(t, n) == before[n - 1]) << "phone " << n;
    }
  }
  // The match goes on: phone 1 can still roll its turn.
  EXPECT_TRUE(t.PlayOwnSeat(1));
}

TEST_F(BadInput, AChoiceOfATokenThatCannotMakeTheMoveChangesNothing) {
  // Number 1 (actor 1, phone 1) has Token_1 at 38 and the others on the ring; it rolls a five.
  t.PlaceEverywhere(1, 1, 38);
  for (int token = 2; token <= 4; ++token) t.PlaceEverywhere(1, token, 10 + token);
  t.world(1).Random().QueueInt(5);
  ASSERT_TRUE(t.PlayOwnSeat(1));
  t.table().RunFrames(2);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(t.Rules(n)->MovableKookari.size(), 3u) << "phone " << n;
  const Snapshot before[] = {Take(t, 1), Take(t, 2), Take(t, 3)};
  t.On(1, [&] { t.Turns(1)->MoveToken("Token_1", 38); });  // 38 + 5 runs past the centre
  t.table().RunFrames(2);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(t.Logged(n, "Token_1 cannot make that move")) << "phone " << n;
    EXPECT_TRUE(Take(t, n) == before[n - 1]) << "phone " << n;
  }
  // A choice naming a token that is not where it says is dropped as well.
  t.On(1, [&] { t.Turns(1)->MoveToken("Token_2", 30); });
  t.table().RunFrames(2);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(t.Logged(n, "Token_2 is not at index 30")) << "phone " << n;
  // The real choice still moves the same token on every phone.
  ASSERT_TRUE(t.PlayOwnSeat(1));
  t.table().RunSeconds(2);
  for (int n = 2; n <= 3; ++n) EXPECT_EQ(t.BoardByMember(n), t.BoardByMember(1));
  EXPECT_EQ(t.BoardByMember(1)[1], (TokenIndexes{38, 17, 13, 14}));
}

}  // namespace
}  // namespace pondra::test
