// Quick chat on the online board: a chat shows by its sender's seat on every phone for 3 s of
// game time, a newer one replaces it, a phone sends and takes one every 2 s per player, the
// settings switch hides the others' bubbles, and a peer's flood or nonsense changes nothing else.
#include <gtest/gtest.h>

#include "online/quick_chat.h"
#include "online_table.h"
#include "room_player.h"

namespace pondra::test {
namespace {

const std::string kChat = "Canvas/Gameplay/Content/QuickChat/";

// What phone n shows by `seat`: the item number (0 for no bubble), checked against the node.
int BubbleAt(OnlineTable& t, int n, Player seat) {
  const int item = t.On(n, [seat] { return QuickChat::Instance()->BubbleOf(seat).item; });
  Node* node = t.world(n).Find(kChat + "Bubbles/" + PlayerTag(seat));
  EXPECT_NE(node, nullptr);
  if (!node) return -1;
  EXPECT_EQ(node->ActiveSelf(), item != 0) << "phone " << n << " " << PlayerTag(seat);
  if (item) {
    const ChatItem* shown = QuickChat::Item(item);
    Node* text = node->Find("Text");
    Node* picture = node->Find("Picture");
    EXPECT_EQ(text->ActiveSelf() ? text->text->text : "", shown->text);
    EXPECT_EQ(picture->ActiveSelf() ? picture->image->picture : "", shown->picture);
  }
  return item;
}

// The seat at which phone m shows phone n's player.
Player SeatOn(OnlineTable& t, int m, int n) { return t.Turns(m)->SeatOfActor(t.Client(n).LocalActor()).value(); }

bool Send(OnlineTable& t, int n, int item) {
  return t.On(n, [item] { return QuickChat::Instance()->Send(item); });
}

// Lets what was sent arrive and be handled everywhere.
void Settle(OnlineTable& t) {
  t.table().Fence(true);
  t.table().RunFrames(1);
}

class TwoPhoneChat : public ::testing::Test {
 protected:
  void StartMatch() {
    ASSERT_TRUE(t.ready);
    ASSERT_TRUE(t.StartRandom(1, 2));
    ASSERT_TRUE(t.StartRandom(2, 2));
    ASSERT_TRUE(t.WaitAllRunning());
    ASSERT_TRUE(t.table().RunUntil(
        [&] {
          return t.world(1).Find(kChat + "ChatButton")->ActiveSelf() && t.world(2).Find(kChat + "ChatButton")->ActiveSelf();
        },
        5));
  }
  OnlineTable t{2};
};

TEST_F(TwoPhoneChat, TheTrayChoiceShowsByTheSendersSeatOnBothPhonesForThreeSecondsAndANewerOneReplacesIt) {
  ASSERT_NO_FATAL_FAILURE(StartMatch());
  ASSERT_TRUE(t.phone(1).Press(kChat + "ChatButton"));
  EXPECT_TRUE(t.world(1).Find(kChat + "Tray")->ActiveSelf());
  ASSERT_TRUE(t.phone(1).Press(kChat + "Tray/Item2"));  // "Well played!"
  EXPECT_FALSE(t.world(1).Find(kChat + "Tray")->ActiveSelf()) << "the tray closes with the choice";
  Settle(t);
  EXPECT_EQ(BubbleAt(t, 1, Player::Player1), 2);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player3), 2);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player1), 0);
  // A second chat within 2 s is not sent, and the button rests meanwhile.
  EXPECT_FALSE(t.world(1).Find(kChat + "ChatButton")->button->interactable);
  EXPECT_FALSE(Send(t, 1, 4));
  Settle(t);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player3), 2);

  // The other phone answers with a reaction; it shows by its own seat on both phones.
  ASSERT_TRUE(Send(t, 2, 11));
  Settle(t);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player1), 11);
  EXPECT_EQ(BubbleAt(t, 1, Player::Player3), 11);

  // Past 2 s a newer chat replaces the bubble, and its 3 s count from then.
  t.table().RunSeconds(2.2);
  EXPECT_TRUE(t.world(1).Find(kChat + "ChatButton")->button->interactable);
  ASSERT_TRUE(Send(t, 1, 6));  // "Good game!"
  Settle(t);
  const double sentAt = t.world(1).Time();
  EXPECT_EQ(BubbleAt(t, 1, Player::Player1), 6);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player3), 6);
  t.table().RunSeconds(sentAt + 2.9 - t.world(1).Time());
  EXPECT_EQ(BubbleAt(t, 1, Player::Player1), 6);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player3), 6);
  EXPECT_EQ(BubbleAt(t, 1, Player::Player3), 0) << "the reaction's 3 s are over";
  EXPECT_EQ(BubbleAt(t, 2, Player::Player1), 0);
  t.table().RunSeconds(0.2);
  EXPECT_EQ(BubbleAt(t, 1, Player::Player1), 0);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player3), 0);
}

TEST_F(TwoPhoneChat, AMutedPhoneShowsItsOwnChatsButNotTheOthers) {
  // Phone 2 turns the others' bubbles off in the settings before the match.
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.phone(2).Press("Canvas/MainMenu/BottomBar/Setting"));
  t.table().RunSeconds(1);
  ASSERT_TRUE(t.phone(2).Press("Canvas/SettingPanel/Content/ChatBubbles"));
  EXPECT_EQ(t.world(2).Store().GetInt("ChatBubbles", 1), 0);
  EXPECT_EQ(t.world(2).Find("Canvas/SettingPanel/Content/ChatBubbles")->image->picture, "switch_off");
  ASSERT_TRUE(t.phone(2).Press("Canvas/SettingPanel/Content/CloseBtn"));
  t.table().RunSeconds(1);
  ASSERT_NO_FATAL_FAILURE(StartMatch());
  ASSERT_TRUE(Send(t, 1, 1));
  ASSERT_TRUE(Send(t, 2, 7));
  Settle(t);
  EXPECT_EQ(BubbleAt(t, 2, Player::Player3), 0) << "muted";
  EXPECT_EQ(BubbleAt(t, 2, Player::Player1), 7) << "the own chat shows";
  EXPECT_EQ(BubbleAt(t, 1, Player::Player1), 1);
  EXPECT_EQ(BubbleAt(t, 1, Player::Player3), 7) << "phone 1 is not muted";
}

TEST(FourPhoneChat, EachPhoneSeesEveryChatByItsSendersSeat) {
  OnlineTable t{4};
  ASSERT_TRUE(t.ready);
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(t.StartRandom(n, 4));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.table().RunUntil(
      [&] {
        for (int n = 1; n <= 4; ++n)
          if (t.Turns(n)->SeatMap().size() != 4) return false;
        return true;
      },
      5));
  const int items[] = {1, 8, 3, 12};
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(Send(t, n, items[n - 1])) << "phone " << n;
  Settle(t);
  for (int m = 1; m <= 4; ++m) {
    std::set<Player> seats;
    for (int n = 1; n <= 4; ++n) {
      const Player seat = SeatOn(t, m, n);
      seats.insert(seat);
      EXPECT_EQ(BubbleAt(t, m, seat), items[n - 1]) << "phone " << n << "'s chat on phone " << m;
    }
    EXPECT_EQ(seats.size(), 4u) << "phone " << m;
  }
}

// A peer of its own making in a four-player room with three phones: its chats are checked and
// rationed like anyone's, and nothing of them reaches the match.
class ChatFromAPeer : public ::testing::Test {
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
    ASSERT_TRUE(t.table().RunUntil(
        [&] {
          return t.Turns(1)->SeatMap().size() == 4 && t.Turns(2)->SeatMap().size() == 4 && t.Turns(3)->SeatMap().size() == 4;
        },
        5));
    for (int n = 1; n <= 3; ++n) peerSeat[n - 1] = t.Turns(n)->SeatOfActor(peer.client().LocalActor()).value();
  }
  void Flush() {
    peer.client().Ping();
    ASSERT_TRUE(peer.WaitFor("pong", ++pongs));
    Settle(t);
  }
  struct MatchState {
    std::map<int, TokenIndexes> board;
    int dice = 0;
    Player turn = Player::Player1;
    std::uint64_t rolls = 0;
    std::set<int> finished;
    bool operator==(const MatchState&) const = default;
  };
  MatchState Take(int n) {
    return {t.BoardByMember(n), t.Rules(n)->Dice1, t.Rules(n)->PlayerTurn, t.Turns(n)->RollsApplied(),
            t.Turns(n)->turnManager->finishedPlayers};
  }

  OnlineTable t{3};
  net::NetLoop loop;
  testing::RoomPlayer peer{loop, "peer"};
  std::size_t pongs = 0;
  Player peerSeat[3]{};
};

TEST_F(ChatFromAPeer, AFloodShowsOneBubbleAndNonsenseIsIgnored) {
  const MatchState before[] = {Take(1), Take(2), Take(3)};
  // 100 chats at once, each also shaped like a roll of the turn protocol: the first is taken.
  for (int i = 0; i < 100; ++i)
    peer.client().RaiseEvent(QuickChat::kChatEvent, {{"chat", 2 + i % 3}, {"turn", 1}, {"move", net::Bytes{6, 0, 0, 0}}}, false);
  Flush();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(BubbleAt(t, n, peerSeat[n - 1]), 2) << "phone " << n;
    EXPECT_EQ(t.CountLogged(n, "dropped: one chat every 2 s per player"), 1) << "a flood is told once, phone " << n;
    EXPECT_TRUE(Take(n) == before[n - 1]) << "phone " << n;
  }
  // Past the gap: chats that name no item, or have no number, are ignored (told once) and use
  // up nothing of the sender's ration: a good one right after them shows.
  t.table().RunSeconds(3.1);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(BubbleAt(t, n, peerSeat[n - 1]), 0) << "phone " << n;
  const net::Table nonsense[] = {{{"chat", 99}}, {{"chat", 0}}, {{"chat", -1}}, {{"chat", 13}}, {{"chat", std::string("1")}}, {}};
  for (const auto& data : nonsense) peer.client().RaiseEvent(QuickChat::kChatEvent, data, false);
  Flush();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(t.CountLogged(n, "names no phrase or reaction: ignored"), 1) << "phone " << n;
    EXPECT_EQ(BubbleAt(t, n, peerSeat[n - 1]), 0) << "phone " << n;
  }
  peer.client().RaiseEvent(QuickChat::kChatEvent, {{"chat", 9}}, false);
  Flush();
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(BubbleAt(t, n, peerSeat[n - 1]), 9) << "phone " << n;
  // The turn protocol never saw any of it: the match goes on.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(t.Turns(n)->RollsApplied(), before[n - 1].rolls);
  EXPECT_TRUE(t.PlayOwnSeat(1));
  t.table().RunFrames(2);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(t.Turns(n)->RollsApplied(), before[n - 1].rolls + 1) << "phone " << n;
}

}  // namespace
}  // namespace pondra::test
