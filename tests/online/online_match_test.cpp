// Whole online matches between phones of this process over a real server on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/score_manager.h"
#include "online/turn_extensions.h"
#include "online/turn_payloads.h"
#include "online_table.h"
#include "room_player.h"

namespace pondra::test {
namespace {

// Every phone shows a result; exactly one of them is the win.
void ExpectOneWinner(OnlineTable& t) {
  int wins = 0;
  for (int n = 1; n <= t.Count(); ++n) {
    const std::string text = t.ResultText(n);
    EXPECT_TRUE(text == "YOU WIN" || text == "YOU LOSE") << "phone " << n << ": '" << text << "'";
    wins += text == "YOU WIN";
    auto* score = t.On(n, [] { return ScoreManager::instace(); });
    EXPECT_EQ(score->WinningHands + score->LosingHands, 1) << "phone " << n << " counts one hand";
    EXPECT_FALSE(t.Rooms(n)->IsGameRunning);
  }
  EXPECT_EQ(wins, 1);
}

TEST(OnlineMatch, TwoPhonesInARandomRoomPlayToTheResult) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "Waiting"}));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  // The waiting windows are gone; the creator (actor 1) owns turn 1 on both phones.
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(t.StackNames(n), std::vector<std::string>{"Gameplay"});
    EXPECT_EQ(t.Turns(n)->SeatMap(), t.ExpectedSeats(n));
    EXPECT_TRUE(t.Rooms(n)->IsGameRunning);
    EXPECT_FALSE(t.Rooms(n)->JoinedButNotStart);
  }
  EXPECT_EQ(t.Client(1).CurrentRoom()->name, t.Client(2).CurrentRoom()->name);
  EXPECT_EQ(t.Rules(1)->PlayerTurn, Player::Player1);
  EXPECT_EQ(t.Rules(2)->PlayerTurn, Player::Player3);
  EXPECT_TRUE(t.Rules(1)->IsPlayer2Win && t.Rules(1)->IsPlayer4Win);  // seats 2 and 4 are not in the match
  // Each member carries its record key ("Info": a guest's device identifier) for the others.
  const std::string* info = net::Find<std::string>(t.Client(1).Member(2)->properties, "Info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(*info, t.world(2).DeviceId());

  ASSERT_TRUE(t.PlayToResult());
  EXPECT_GT(t.turnsChecked, 20);
  ExpectOneWinner(t);
}

TEST(OnlineMatch, FourPhonesInARandomRoomPlayToTheResultEachSeatedAndColouredOnItsOwn) {
  OnlineTable t(4);
  ASSERT_TRUE(t.ready);
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(t.StartRandom(n, 4, n == 2 ? 2 : 1));
  ASSERT_TRUE(t.WaitAllRunning());
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(t.Turns(n)->SeatMap(), t.ExpectedSeats(n)) << "phone " << n;
    World::Scope scope(t.world(n));
    EXPECT_EQ(t.Turns(n)->LocalPlayerNumber(), std::optional<int>(n));  // numbered in the order of their actor numbers
  }
  // Turn 1 is number 1's: seat 1 on phone 1, seat 4 on phone 2, seat 3 on phone 3, seat 2 on phone 4.
  EXPECT_EQ(t.Rules(1)->PlayerTurn, Player::Player1);
  EXPECT_EQ(t.Rules(2)->PlayerTurn, Player::Player4);
  EXPECT_EQ(t.Rules(3)->PlayerTurn, Player::Player3);
  EXPECT_EQ(t.Rules(4)->PlayerTurn, Player::Player2);
  // Phone 2 chose yellow: its board is turned 270 degrees and its own tokens are yellow.
  EXPECT_FLOAT_EQ(t.world(2).Find("Canvas/Gameplay/Board/BoardImage")->rotationZ, 270);
  const char* pictures[] = {"token_yellow_1", "token_blue_1", "token_green_1", "token_red_1"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.Rules(2)->TokensOf(static_cast<Player>(k))[0]->image->picture, pictures[k]);
  EXPECT_EQ(t.Rules(1)->TokensOf(Player::Player1)[0]->image->picture, "token_red_1");

  ASSERT_TRUE(t.PlayToResult());
  EXPECT_GT(t.turnsChecked, 40);
  ExpectOneWinner(t);
}

TEST(OnlineMatch, PlayersAreNumberedByTheOrderOfTheirActorNumbersWhateverTheGaps) {
  // Actors 3, 4 and 6 come and go before the room fills: the phones are actors 1, 2, 5 and 7.
  OnlineTable t(4);
  ASSERT_TRUE(t.ready);
  net::NetLoop loop;
  auto passer = [&](const std::string& user) {
    testing::RoomPlayer peer(loop, user);
    ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
    ASSERT_TRUE(peer.JoinRandom(4));
    peer.client().LeaveRoom(false);
    ASSERT_TRUE(peer.WaitFor("left"));
  };
  ASSERT_TRUE(t.StartRandom(1, 4));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.StartRandom(2, 4));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(2).InRoom(); }));
  passer("a");
  passer("b");
  ASSERT_TRUE(t.StartRandom(3, 4));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(3).InRoom(); }));
  passer("c");
  ASSERT_TRUE(t.StartRandom(4, 4));
  ASSERT_TRUE(t.WaitAllRunning());
  const int actors[] = {1, 2, 5, 7};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(t.Client(n).LocalActor(), actors[n - 1]);
    World::Scope scope(t.world(n));  // the board reads its phone's room manager
    EXPECT_EQ(t.Turns(n)->LocalPlayerNumber(), std::optional<int>(n));
  }
  // On actor 5's phone (number 3): actor 7 at seat 2, actor 1 at seat 3, actor 2 at seat 4.
  const std::map<int, Player> seats{{5, Player::Player1}, {7, Player::Player2}, {1, Player::Player3}, {2, Player::Player4}};
  EXPECT_EQ(t.Turns(3)->SeatMap(), seats);
  EXPECT_EQ(t.Rules(3)->PlayerTurn, Player::Player3);  // turn 1 is number 1's: actor 1
}

TEST(OnlineMatch, PrivateRoomsByCodePlayToTheResult) {
  struct Case {
    int size;
    int code;
    const char* room;
  } cases[] = {{2, 1000000, "10000002"}, {4, 9999999, "99999994"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    OnlineTable t(c.size);
    ASSERT_TRUE(t.ready);
    t.world(1).Random().QueueInt(c.code);
    const std::string code = t.CreatePrivate(1, c.size);
    EXPECT_EQ(code, std::to_string(c.code));
    EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, c.room);
    ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
    EXPECT_EQ(t.Client(1).CurrentRoom()->name, c.room);
    EXPECT_FALSE(t.Client(1).CurrentRoom()->options.visible);
    EXPECT_EQ(t.Client(1).CurrentRoom()->options.player_ttl_ms, 60000);
    EXPECT_EQ(t.Client(1).CurrentRoom()->options.empty_room_ttl_ms, 60000);
    EXPECT_TRUE(t.world(1).Find("Canvas/RoomCode/Content/Share")->button->interactable);  // once the room is joined
    for (int n = 2; n <= c.size; ++n) ASSERT_TRUE(t.JoinPrivate(n, c.size, code));
    EXPECT_EQ(t.StackNames(2), std::vector<std::string>{"Gameplay"});  // both set-up windows are gone
    ASSERT_TRUE(t.WaitAllRunning());
    EXPECT_EQ(t.StackNames(1), std::vector<std::string>{"Gameplay"});  // the code window went when the match began
    ASSERT_TRUE(t.PlayToResult());
    ExpectOneWinner(t);
    // Home leaves the room and returns to the menu; the private room is not re-joined.
    ASSERT_TRUE(t.phone(1).Press("Canvas/WinningScreen/Content/Home"));
    EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "");
    EXPECT_TRUE(t.Logged(1, "EndGame"));
    EXPECT_TRUE(t.StackNames(1).empty());
    ASSERT_TRUE(t.WaitReal([&] { return !t.Client(1).InRoom(); }));
  }
}

TEST(OnlineMatch, ACodeOfTheOtherSizeNamesNoRoom) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  const std::string code = t.CreatePrivate(1, 2);
  ASSERT_EQ(code.size(), 7u);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.JoinPrivate(2, 4, code));
  EXPECT_TRUE(t.Logged(2, code + "4"));  // the name tried is the code and the size the joiner chose
  ASSERT_TRUE(t.WaitReal([&] { return !t.Toasts(2).empty(); }));
  EXPECT_EQ(t.Toasts(2).back(), "No Such a Room Found");
  EXPECT_TRUE(t.StackNames(2).empty());
  EXPECT_TRUE(t.world(2).Find("Canvas/MainMenu")->ActiveInHierarchy());
  EXPECT_FALSE(t.On(2, [] { return MainScreen::instace()->IsOnline; }));
}

TEST(OnlineMatch, AFailedJoinByCodeForgetsTheRoomSoNoReconnectionTriesItAgain) {
  OnlineTable t(1);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.JoinPrivate(1, 2, "1234567"));  // no such room
  ASSERT_TRUE(t.WaitReal([&] { return !t.Toasts(1).empty(); }));
  EXPECT_EQ(t.Toasts(1).back(), "No Such a Room Found");
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "");
  // The connection drops on the main menu and comes back: nothing is re-joined, nothing said.
  t.Client(1).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).State() == net::ClientState::Disconnected; }));
  t.On(1, [&] { t.Rooms(1)->Reconnect(); });
  ASSERT_TRUE(t.WaitReal([&] { return t.Rooms(1)->IsConnectedAndReady(); }));
  t.table().RunFrames(10);
  EXPECT_FALSE(t.Logged(1, "re-joining room"));
  EXPECT_EQ(t.CountLogged(1, "OnJoinRoomFailed"), 1);
  EXPECT_EQ(t.Toasts(1).size(), 1u);
  EXPECT_TRUE(t.StackNames(1).empty());
}

// The room-code window: the code and its share button, or the card of a room not made.
bool ShowsRoomNotMade(OnlineTable& t, int n) {
  Node* card = t.world(n).Find("Canvas/RoomCode/Content/NotMade");
  return card && card->ActiveInHierarchy() && !t.world(n).Find("Canvas/RoomCode/Content/UpdateText")->ActiveInHierarchy();
}
std::string RoomCodeShown(OnlineTable& t, int n) {
  Node* code = t.world(n).Find("Canvas/RoomCode/Content/UpdateText");
  return code && code->text && code->ActiveInHierarchy() ? code->text->text : "";
}

TEST(OnlineMatch, ATakenRoomCodeIsDrawnAgainAndARoomThatCannotBeMadeSaysSoAndOffersAnotherTry) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  t.world(2).Random().QueueInt(1234567);
  ASSERT_EQ(t.CreatePrivate(2, 2), "1234567");
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(2).InRoom(); }));

  // The same code drawn: another is drawn by itself, and that room is made and shown.
  t.world(1).Random().QueueInt(1234567);
  t.world(1).Random().QueueInt(7654321);
  t.CreatePrivate(1, 2);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  t.table().RunFrames(1);
  EXPECT_EQ(t.Client(1).CurrentRoom()->name, "76543212");
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "76543212");
  EXPECT_EQ(RoomCodeShown(t, 1), "7654321");
  EXPECT_FALSE(ShowsRoomNotMade(t, 1));
  EXPECT_TRUE(t.world(1).Find("Canvas/RoomCode/Content/Share")->button->interactable);
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "RoomCode"}));

  // Leave it; then every code drawn is taken: the window says the room was not made.
  t.phone(1).Back();
  t.table().RunSeconds(1);
  ASSERT_TRUE(t.phone(1).Press("Canvas/Confirmation/Content/YES"));
  ASSERT_TRUE(t.WaitReal([&] { return t.StackNames(1).empty() && !t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.phone(1).Press("AdManager/HouseInterstitial/Content/Close"));  // shown as the match ends
  for (int k = 0; k < 5; ++k) t.world(1).Random().QueueInt(1234567);
  t.CreatePrivate(1, 2);
  ASSERT_TRUE(t.WaitReal([&] { return ShowsRoomNotMade(t, 1); }));
  EXPECT_EQ(t.CountLogged(1, "OnCreateRoomFailed"), 1 + 5);  // the first taken code, then five in a row
  EXPECT_EQ(t.world(1).Find("Canvas/RoomCode/Content/NotMade/Message")->text->text, "Every code drawn was taken. Try again.");
  EXPECT_FALSE(t.world(1).Find("Canvas/RoomCode/Content/Share")->ActiveInHierarchy());
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "");  // no room to come back to
  EXPECT_FALSE(t.Client(1).InRoom());

  // Another try draws a free code: the room is made in the same window.
  t.world(1).Random().QueueInt(2222222);
  ASSERT_TRUE(t.phone(1).Press("Canvas/RoomCode/Content/NotMade/TryAgain"));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  t.table().RunFrames(1);
  EXPECT_EQ(t.Client(1).CurrentRoom()->name, "22222222");
  EXPECT_EQ(RoomCodeShown(t, 1), "2222222");
  EXPECT_FALSE(ShowsRoomNotMade(t, 1));
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "RoomCode"}));
}

TEST(OnlineMatch, ARandomRoomOfOneSizeIsNeverJoinedByThePhoneOfTheOther) {
  OnlineTable t(3);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.StartRandom(2, 4));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(2).InRoom(); }));
  EXPECT_NE(t.Client(1).CurrentRoom()->name, t.Client(2).CurrentRoom()->name);
  EXPECT_TRUE(t.Client(1).CurrentRoom()->options.visible);
  EXPECT_EQ(t.Client(1).CurrentRoom()->options.player_ttl_ms, 1000);
  EXPECT_EQ(t.Client(1).CurrentRoom()->options.empty_room_ttl_ms, 0);
  ASSERT_TRUE(t.StartRandom(3, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(3).InRoom(); }));
  EXPECT_EQ(t.Client(3).CurrentRoom()->name, t.Client(1).CurrentRoom()->name);
}

TEST(OnlineMatch, TheTurnProtocolsOwnClockEndsEachTurnOnceAfterFifteenSecondsOfGameTime) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  t.table().RunSeconds(14);
  EXPECT_EQ(t.CountLogged(1, "OnTurnTimeEnds1"), 0);
  t.table().RunSeconds(30);  // nobody rolls: the board's clock passes each turn, and each notice comes once
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(t.CountLogged(n, "OnTurnTimeEnds1"), 1) << "phone " << n;
    EXPECT_EQ(t.CountLogged(n, "OnTurnTimeEnds2"), 1) << "phone " << n;
  }
  EXPECT_EQ(t.Turn(1), 3);
}

TEST(OnlineMatch, ARolledSixKeepsTheTurnAndTheSenderAppliesItsOwnRollAtOnce) {
  OnlineTable t(1);
  ASSERT_TRUE(t.ready);
  net::NetLoop loop;
  testing::RoomPlayer peer(loop, "peer");
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(peer.JoinRandom(2));
  peer.client().SetLocalPlayerProperties({{"PlayerNumber", 2}});
  peer.client().Ping();
  ASSERT_TRUE(peer.WaitFor("pong"));  // the number is on its way before the phone looks
  ASSERT_TRUE(t.WaitReal([&] { return t.Turn(1) == 1; }));

  // Phone 1 rolls a six: its own board has it before the send returns, no frame in between.
  t.On(1, [&] { t.Turns(1)->MakeTurn(6); });
  EXPECT_EQ(t.Rules(1)->Dice1, 6);
  EXPECT_EQ(t.Rules(1)->MovableKookari.size(), 4u);
  t.table().RunFrames(1);
  ASSERT_TRUE(t.PlayOwnSeat(1));  // the person taps a token out of the yard
  t.table().RunSeconds(1);
  t.world(1).Random().QueueInt(3);
  ASSERT_TRUE(t.PlayOwnSeat(1));  // the six gave another roll: a three, one candidate
  t.table().RunSeconds(2);
  ASSERT_TRUE(loop.PollUntil([&] { return peer.Count("event") >= 4; }, std::chrono::seconds(5)));
  std::vector<std::pair<int, int>> seen;  // code, turn
  for (auto& e : peer.All("event")) seen.emplace_back(e.code, *net::Find<std::int32_t>(e.table, "turn"));
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 1}, {3, 1}}));

  // A second FinishTurn in the same turn is refused and sends nothing.
  t.On(1, [&] { t.Turns(1)->FinishTurn(); });
  EXPECT_TRUE(t.Logged(1, "Can't SendMove. Turn is finished by this player."));
  peer.client().Ping();
  ASSERT_TRUE(peer.WaitFor("pong"));
  t.table().Fence(true);
  loop.PollFor(std::chrono::milliseconds(0));
  EXPECT_EQ(peer.Count("event"), 4u);
  EXPECT_EQ(t.Turn(1), 1);  // the peer has not finished: the turn cannot complete
}

TEST(OnlineMatch, TheMastersFirstMovesThatComeWhileThisPhoneStillSeatsTheRoomArePlayedOnceItHasSeats) {
  OnlineTable t(1);
  ASSERT_TRUE(t.ready);
  net::NetLoop loop;
  testing::RoomPlayer peer(loop, "master");
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  net::RoomOptions options;
  options.max_players = 2;
  ASSERT_TRUE(peer.Create("", options));  // actor 1: the master
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(peer.WaitFor("entered"));
  // The master's seating ended first: it begins turn 1, rolls a six and takes a token out, all
  // before this phone's arrangement (a second of game time) has seated anyone.
  peer.client().SetLocalPlayerProperties({{"PlayerNumber", 1}});
  TurnExtensions::SetTurn(t.world(1), peer.client(), 1, true, {});
  peer.client().RaiseEvent(turn_event::kDice, {{"turn", 1}, {"move", net::Value(DiceValue{6}.Serialize())}}, true);
  peer.client().RaiseEvent(turn_event::kToken, {{"turn", 1}, {"move", net::Value(Token{"Token_1", 0}.Serialize())}}, true);
  peer.client().Ping();
  ASSERT_TRUE(peer.WaitFor("pong"));
  t.table().Fence(true);
  t.table().RunFrames(1);
  ASSERT_EQ(t.Turn(1), 1);
  // The moves came while the phone was still seating: it seated the room as the turn began.
  ASSERT_TRUE(t.Logged(1, "turn 1 begins while this phone seats the room: seated now"));

  t.table().RunSeconds(3);
  EXPECT_FALSE(t.Logged(1, "dropped"));
  EXPECT_EQ(t.Turns(1)->RollsApplied(), 1u);
  EXPECT_EQ(t.BoardByMember(1).at(1), (TokenIndexes{1, 0, 0, 0}));
  EXPECT_EQ(t.BoardByMember(1).at(2), (TokenIndexes{0, 0, 0, 0}));
}

TEST(OnlineMatch, AMemberWhoseNumberIsLateIsWaitedForWithThePlayerToldAndOnceItIsGoneTheRoomWaitsForPlayersAgain) {
  OnlineTable t(1);
  ASSERT_TRUE(t.ready);
  net::NetLoop loop;
  testing::RoomPlayer peer(loop, "silent");
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(peer.JoinRandom(2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Logged(1, "waiting for the PlayerNumber of actor 2"); }));
  t.table().RunSeconds(12);
  // A member that stays in the room is waited for (a paused phone), and the player is told.
  EXPECT_FALSE(t.Logged(1, "the match cannot start"));
  const auto toasts = t.Toasts(1);
  EXPECT_EQ(std::count(toasts.begin(), toasts.end(), "Waiting for the other players"), 1);
  EXPECT_FALSE(t.Rooms(1)->IsGameRunning);
  EXPECT_TRUE(t.Rooms(1)->JoinedButNotStart);
  EXPECT_EQ(t.Turn(1), 0);
  EXPECT_NE(t.world(1).Find("Canvas/Waiting"), nullptr);

  // Its connection goes: alone in the room, the phone waits for players as before it filled.
  peer.client().Disconnect();
  ASSERT_TRUE(t.WaitReal([&] {
    loop.PollFor(std::chrono::milliseconds(0));
    return t.Logged(1, "the room is not full any more: waiting for players again");
  }));
  EXPECT_FALSE(t.Rooms(1)->IsGameRunning);
  EXPECT_EQ(t.Turn(1), 0);
  EXPECT_EQ(t.Rooms(1)->LivePlayer, 0);
  EXPECT_NE(t.world(1).Find("Canvas/Waiting"), nullptr);
}

TEST(OnlineMatch, QuittingAnOnlineMatchLeavesTheRoomThenReturnsToTheMenu) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  t.phone(1).Back();
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "Confirmation"}));
  t.table().RunSeconds(1);  // the dialog's opening
  ASSERT_TRUE(t.phone(1).Press("Canvas/Confirmation/Content/YES"));
  EXPECT_TRUE(t.Rooms(1)->GoingLeftRoom);
  EXPECT_TRUE(t.Logged(1, "EndGame"));
  ASSERT_TRUE(t.WaitReal([&] { return t.StackNames(1).empty(); }));  // once the room is left
  EXPECT_FALSE(t.Client(1).InRoom());
  EXPECT_TRUE(t.world(1).Find("Canvas/MainMenu")->ActiveInHierarchy());
}

TEST(OnlineMatch, AServerThatGoesAwayEndsTheMatchWithAToastAndTheMainMenu) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  t.StopServer();
  ASSERT_TRUE(t.WaitReal([&] { return !t.Toasts(1).empty() && !t.Toasts(2).empty(); }));
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(t.Toasts(n).back(), "Disconnected from the Server");
    EXPECT_TRUE(t.StackNames(n).empty());
    EXPECT_TRUE(t.world(n).Find("Canvas/MainMenu")->ActiveInHierarchy());
  }
}

TEST(OnlineMatch, WithoutAServerTheOnlineEntriesSayThereIsNoConnection) {
  OnlineTable t(1, "off");
  t.table().RunSeconds(3);  // the splash scene hands over to the menu
  ASSERT_EQ(t.Rooms(1)->Client(), nullptr);
  ASSERT_TRUE(t.phone(1).Press("Canvas/MainMenu/PlayOnline"));
  ASSERT_TRUE(t.phone(1).Press("Canvas/MainMenu/PlayWithFriends"));
  EXPECT_EQ(t.Toasts(1).back(), "No Internet Connection");
  EXPECT_EQ(t.world(1).Find("Canvas/SelectPlayer"), nullptr);
  EXPECT_EQ(t.Rooms(1)->GetTotalPlayer(), 0);
}

// A server that cannot be reached holds the phone in the login scene, whose retry panel shows.
TEST(OnlineMatch, AServerThatCannotBeReachedKeepsTheLoginSceneWithItsRetryPanel) {
  OnlineTable t(1, "ws://127.0.0.1:1/rooms");
  t.table().RunFrames(2);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).State() == net::ClientState::Disconnected; }));
  t.table().RunSeconds(3);
  EXPECT_EQ(t.world(1).Scenes().ActiveSceneName(), "Splash Screen");
  Node* retry = t.world(1).Find("FailedToConnect");
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->ActiveSelf());
  EXPECT_TRUE(t.world(1).Find("LoadingPanel")->ActiveSelf());
  EXPECT_TRUE(t.Logged(1, "Disconnected due to: "));
  ASSERT_TRUE(t.phone(1).Press("FailedToConnect/Content/Retry"));
  EXPECT_FALSE(retry->ActiveSelf());
  EXPECT_TRUE(t.Logged(1, "reconnecting to the room service")) << "the retry connects again";
}

TEST(OnlineMatch, TheMenusCounterShowsThePlayersOnTheServiceEveryFiveSeconds) {
  OnlineTable t(3);
  ASSERT_TRUE(t.ready);
  auto counter = [&](int n) { return t.world(n).Find("Canvas/MainMenu/Online/Count")->text->text; };
  // A refresh asks the service; the next one shows its answer. The first ask may come while
  // another phone is still connecting again with its login, so the count is read one period on.
  t.table().RunSeconds(10.5);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(counter(n), "3") << "phone " << n;
}

}  // namespace
}  // namespace pondra::test
