// The dice booster of online matches, on phones of this process over a real server on loopback:
// the person on phone 1 opens the booster, chooses a kind of value and confirms; the next roll
// shows the value on every phone.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board_ui/boost_manager.h"
#include "board_ui/reset_dice_controller.h"
#include "booted_game.h"
#include "frontend/menu_match_context.h"
#include "online_table.h"
#include "platform/core/random_source.h"

namespace pondra::test {
namespace {

const std::string kUndo = "Canvas/Gameplay/Content/Undo";
const std::string kBoostWindow = "Canvas/Gameplay/Content/ApplyBoost";
const char* const kOptions[] = {"", "Even", "Odd", "Low", "High"};

std::vector<std::string> StackNames(OnlineTable& t, int n) {
  return t.On(n, [] {
    std::vector<std::string> names;
    for (auto& w : StackManager::Instance()->stack) names.push_back(w ? w->Name() : "<gone>");
    return names;
  });
}

// The die values phone n has played for `seat`, in order.
std::vector<int> RollsOf(OnlineTable& t, int n, Player seat) {
  std::vector<int> dice;
  for (auto& roll : t.Rules(n)->Log.rolls)
    if (roll.seat == SeatNumber(seat)) dice.push_back(roll.die);
  return dice;
}

TEST(BoostOptions, EachOptionDrawsOnlyItsKindOfValueAndTheLikelyOneSevenTimesInTen) {
  struct Case {
    int option;
    std::set<int> values;
    int likely;  // the value of the 0.7 threshold, or 0
  } cases[] = {{BoostManager::kEven, {2, 4, 6}, 0},
               {BoostManager::kOdd, {1, 3, 5}, 0},
               {BoostManager::kLow, {1, 2}, 1},
               {BoostManager::kHigh, {5, 6}, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kOptions[c.option]);
    RandomSource random(42);
    std::map<int, int> seen;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) ++seen[BoostManager::DrawValue(c.option, random)];
    std::set<int> values;
    for (auto& [v, count] : seen) values.insert(v);
    EXPECT_EQ(values, c.values);
    for (auto& [v, count] : seen) {
      const double share = static_cast<double>(count) / kDraws;
      const double expected = c.likely == 0 ? 1.0 / 3 : (v == c.likely ? 0.7 : 0.3);
      EXPECT_NEAR(share, expected, 0.015) << "value " << v;
    }
  }
  RandomSource random;
  EXPECT_EQ(BoostManager::DrawValue(0, random), 0);
  EXPECT_EQ(BoostManager::DrawValue(5, random), 0);
  // The threshold itself: 0.7 draws the unlikely value, just below it the likely one.
  const std::pair<float, int> edges[] = {{0.6999f, 1}, {0.7f, 2}};
  for (auto [u, value] : edges) {
    random.QueueFloat(u);
    EXPECT_EQ(BoostManager::DrawValue(BoostManager::kLow, random), value) << u;
  }
}

// Two phones in a random room, turn 1 begun: phone 1 (seat 1 there, seat 3 on phone 2) to move.
class DiceBooster : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.ready);
    ASSERT_TRUE(t.StartRandom(1, 2));
    ASSERT_TRUE(t.StartRandom(2, 2));
    ASSERT_TRUE(t.WaitAllRunning());
    ASSERT_TRUE(WaitOwnTurn(1));
    t.table().RunFrames(1);  // the waiting window has gone
  }
  ResetDiceController* Booster(int n) {
    return t.On(n, [] { return ResetDiceController::Instance(); });
  }
  BoostManager* Window(int n) {
    Node* w = t.world(n).Find(kBoostWindow);
    return w ? w->GetComponent<BoostManager>() : nullptr;
  }
  Node* Undo(int n) { return t.world(n).Find(kUndo); }
  std::string Counter(int n) { return Undo(n)->Find("RemainingBoost")->text->text; }
  bool UndoOn(int n) { return Undo(n)->ActiveInHierarchy() && Undo(n)->button->interactable; }
  std::string Mark(int n, int option) {
    return t.world(n).Find(kBoostWindow + "/Content/" + kOptions[option] + "/Tick")->image->picture;
  }

  // Phone n's own seat may roll: its turn has begun and no roll is being played.
  bool WaitOwnTurn(int n) {
    return t.table().RunUntil(
        [&] {
          OnlineGamePlay* g = t.Online(n);
          return g->PlayerTurn == Player::Player1 && g->Dices[0].Get()->button->interactable && !g->RollInProgress();
        },
        5);
  }
  // Phone n rolls `value` past its dice booster and its count (a roll that moves nothing).
  void RollAround(int n, int value) {
    ASSERT_TRUE(WaitOwnTurn(n));
    t.On(n, [&] { t.Turns(n)->MakeTurn(value); });
  }
  // The person on phone 1 boosts the next roll with `option`, `queue` answering its draw.
  void Boost(int option, float queue) {
    ASSERT_TRUE(WaitOwnTurn(1));
    if (option <= BoostManager::kOdd)
      t.world(1).Random().QueueInt(static_cast<int>(queue));
    else
      t.world(1).Random().QueueFloat(queue);
    ASSERT_TRUE(t.phone(1).Press(kUndo)) << t.phone(1).LastError();
    ASSERT_EQ(StackNames(t, 1), (std::vector<std::string>{"Gameplay", "ApplyBoost"}));
    ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/" + kOptions[option]));
    ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Apply"));
    t.table().RunFrames(1);
    ASSERT_EQ(StackNames(t, 1), std::vector<std::string>{"Gameplay"});
  }
  // Phone 1 presses its die, `drawn` answering the draw if the roll draws one.
  void Roll(int drawn = 0) {
    ASSERT_TRUE(WaitOwnTurn(1));
    if (drawn) t.world(1).Random().QueueInt(drawn);
    ASSERT_TRUE(t.PlayOwnSeat(1));
  }
  // Both phones have played `count` rolls of the member on phone 1.
  bool WaitRollsOfPhone1(std::size_t count) {
    return t.table().RunUntil(
        [&] { return RollsOf(t, 1, Player::Player1).size() == count && RollsOf(t, 2, Player::Player3).size() == count; }, 5);
  }

  OnlineTable t{2};
};

TEST_F(DiceBooster, TheControlShowsOnTheOnlineBoardWithFourUsesAndTurnsOnOnlyInTheOwnTurn) {
  for (int n = 1; n <= 2; ++n) {
    EXPECT_TRUE(Undo(n)->ActiveInHierarchy()) << "phone " << n;
    EXPECT_TRUE(Undo(n)->Find("Info")->ActiveInHierarchy());
    EXPECT_EQ(Counter(n), "4 left");
    EXPECT_EQ(Booster(n)->MaxUndoCount, 4);
  }
  EXPECT_TRUE(UndoOn(1));   // phone 1's turn
  EXPECT_FALSE(UndoOn(2));  // another seat's turn on phone 2
  EXPECT_FALSE(t.phone(2).Press(kUndo));
  RollAround(1, 2);
  ASSERT_TRUE(WaitOwnTurn(2));
  EXPECT_TRUE(UndoOn(2));
  EXPECT_FALSE(UndoOn(1));
}

TEST_F(DiceBooster, EachKindOfValueLandsOnTheNextRollOnEveryPhoneAndTheFifthUseIsRefused) {
  struct Case {
    int option;
    float queued;  // the draw of the option: a die value or a float
    int shown;
  } cases[] = {
      {BoostManager::kEven, 3, 4}, {BoostManager::kOdd, 4, 3}, {BoostManager::kLow, 0.8f, 2}, {BoostManager::kHigh, 0.5f, 6}};
  std::vector<int> shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(kOptions[c.option]);
    ASSERT_TRUE(WaitOwnTurn(1));
    ASSERT_TRUE(UndoOn(1));
    Boost(c.option, c.queued);
    EXPECT_TRUE(Booster(1)->IsBoostApplied);
    EXPECT_EQ(Booster(1)->PurchaseDiceNumber, c.shown);
    EXPECT_FALSE(UndoOn(1)) << "off once a value waits";
    EXPECT_EQ(t.world(1).Random().QueuedInts(), 0u);
    // The die draws nothing: a value queued for it stays queued.
    t.world(1).Random().QueueInt(1);
    ASSERT_TRUE(t.PlayOwnSeat(1));
    EXPECT_EQ(t.world(1).Random().QueuedInts(), 1u);
    t.world(1).Random().Range(1, 7);  // taken away again
    shown.push_back(c.shown);
    ASSERT_TRUE(WaitRollsOfPhone1(shown.size()));
    EXPECT_EQ(RollsOf(t, 1, Player::Player1), shown);
    EXPECT_EQ(RollsOf(t, 2, Player::Player3), shown);  // the other phone shows the same value
    EXPECT_FALSE(Booster(1)->IsBoostApplied);
    EXPECT_EQ(Counter(1), std::to_string(4 - static_cast<int>(shown.size())) + " left");
    EXPECT_EQ(Counter(2), "4 left");  // phone 2's booster is its own
    if (c.shown != 6) RollAround(2, 2);
  }
  // The six gave another roll: a token out of the yard, then the roll again, with no use left.
  EXPECT_EQ(Counter(1), "0 left");
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Rules(1)->MovableKookari.size() == 4; }, 3));
  ASSERT_TRUE(t.PlayOwnSeat(1));
  ASSERT_TRUE(WaitOwnTurn(1));
  EXPECT_EQ(t.Turn(1), 7);  // the same turn
  EXPECT_FALSE(UndoOn(1));
  EXPECT_FALSE(t.phone(1).Press(kUndo));
  t.On(1, [&] { Booster(1)->UndoDiceValue(); });
  t.table().RunFrames(1);
  EXPECT_EQ(StackNames(t, 1), std::vector<std::string>{"Gameplay"});
  EXPECT_TRUE(t.Logged(1, "no dice booster left in this match"));
  // And the roll after the boosted ones is drawn again.
  Roll(5);
  ASSERT_TRUE(WaitRollsOfPhone1(5));
  EXPECT_EQ(RollsOf(t, 2, Player::Player3).back(), 5);
  EXPECT_EQ(Counter(1), "0 left");
}

TEST(DiceBoosterInAFourPlayerRoom, TheBoostedRollShowsAtTheRollersSeatOnEveryPhone) {
  OnlineTable t(4);
  ASSERT_TRUE(t.ready);
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(t.StartRandom(n, 4));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Rules(1)->Dices[0].Get()->button->interactable; }, 5));
  t.table().RunFrames(1);
  t.world(1).Random().QueueInt(6);  // the odd option: 5
  ASSERT_TRUE(t.phone(1).Press(kUndo)) << t.phone(1).LastError();
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Odd"));
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Apply"));
  ASSERT_TRUE(t.PlayOwnSeat(1));
  const int roller = t.Client(1).LocalActor();
  ASSERT_TRUE(t.table().RunUntil(
      [&] {
        for (int n = 1; n <= 4; ++n)
          if (RollsOf(t, n, t.ExpectedSeats(n).at(roller)).empty()) return false;
        return true;
      },
      5));
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(RollsOf(t, n, t.ExpectedSeats(n).at(roller)), std::vector<int>{5}) << "phone " << n;
  EXPECT_EQ(t.Online(1)->TurnCount, 0);
}

TEST_F(DiceBooster, TheForcedSixComesOnTheFourthUnboostedRollWhateverBoostedRollsLieBetween) {
  Roll(2);
  RollAround(2, 2);
  Boost(BoostManager::kLow, 0.1f);
  Roll();
  RollAround(2, 2);
  Roll(3);
  RollAround(2, 2);
  Boost(BoostManager::kEven, 1);
  Roll();
  RollAround(2, 2);
  Roll(1);
  RollAround(2, 2);
  ASSERT_EQ(t.Online(1)->TurnCount, 3);
  Roll(4);  // the fourth drawn roll, and none of them a six
  ASSERT_TRUE(WaitRollsOfPhone1(6));
  const std::vector<int> expected{2, 1, 3, 2, 1, 6};
  EXPECT_EQ(RollsOf(t, 1, Player::Player1), expected);
  EXPECT_EQ(RollsOf(t, 2, Player::Player3), expected);
  EXPECT_EQ(t.Online(1)->TurnCount, 4);
  EXPECT_TRUE(t.Online(1)->CheckingHighDice.empty());
}

TEST_F(DiceBooster, OptionsChooseDrawAgainAndClearAndAnEmptyConfirmUsesNothing) {
  ASSERT_TRUE(t.phone(1).Press(kUndo)) << t.phone(1).LastError();
  BoostManager* window = Window(1);
  ASSERT_NE(window, nullptr);
  for (int option = 1; option <= 4; ++option) EXPECT_EQ(Mark(1, option), "count_unselected");
  // Option 1, then option 4: only option 4 is chosen, with a value of its own.
  t.world(1).Random().QueueInt(5);
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Even"));
  EXPECT_EQ(window->SelectedBoost, 1);
  EXPECT_EQ(window->SelectedDiceNumber, 6);
  EXPECT_EQ(Mark(1, 1), "tick");
  t.world(1).Random().QueueFloat(0.9f);
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/High"));
  EXPECT_EQ(window->SelectedBoost, 4);
  EXPECT_EQ(window->SelectedDiceNumber, 5);
  const std::string marks[] = {Mark(1, 1), Mark(1, 2), Mark(1, 3), Mark(1, 4)};
  EXPECT_EQ(std::vector<std::string>(marks, marks + 4),
            (std::vector<std::string>{"count_unselected", "count_unselected", "count_unselected", "tick"}));
  // Option 3 twice: nothing is chosen.
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Low"));
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Low"));
  EXPECT_EQ(window->SelectedBoost, 0);
  EXPECT_EQ(window->SelectedDiceNumber, 0);
  EXPECT_EQ(Mark(1, 3), "count_unselected");
  // The back key does not close the booster; its confirm does, and uses nothing.
  t.phone(1).Back();
  EXPECT_EQ(StackNames(t, 1), (std::vector<std::string>{"Gameplay", "ApplyBoost"}));
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Apply"));
  t.table().RunFrames(1);
  EXPECT_EQ(StackNames(t, 1), std::vector<std::string>{"Gameplay"});
  EXPECT_FALSE(Booster(1)->IsBoostApplied);
  EXPECT_EQ(Booster(1)->ResetDiceCount, 0);
  EXPECT_EQ(Counter(1), "4 left");
  EXPECT_TRUE(UndoOn(1));
}

TEST_F(DiceBooster, EachWindowOpensOnceAndTheInformationWindowClosesByItsButtonOrTheBackKey) {
  // Two presses in one frame, then one a frame later with the window open (its backdrop keeps
  // a person's finger off the button, not a second call): one booster window.
  t.On(1, [&] {
    Booster(1)->UndoDiceValue();
    Booster(1)->UndoDiceValue();
  });
  t.table().RunFrames(1);
  t.On(1, [&] { Booster(1)->UndoDiceValue(); });
  EXPECT_FALSE(t.phone(1).Press(kUndo));
  EXPECT_EQ(StackNames(t, 1), (std::vector<std::string>{"Gameplay", "ApplyBoost"}));
  EXPECT_EQ(Booster(1)->ApplyBoost.Get(), t.world(1).Find(kBoostWindow));
  ASSERT_TRUE(t.phone(1).Press(kBoostWindow + "/Content/Apply"));
  t.table().RunFrames(1);

  // The information window: on any turn, once at a time; its close button and the back key close it.
  const std::string info = "Canvas/Gameplay/Content/DiceInfo";
  for (int closeBy = 0; closeBy < 2; ++closeBy) {
    ASSERT_TRUE(t.phone(2).Press(kUndo + "/Info")) << t.phone(2).LastError();
    t.On(2, [&] { Booster(2)->InfoOfBooster(); });
    EXPECT_EQ(StackNames(t, 2), (std::vector<std::string>{"Gameplay", "DiceInfo"}));
    EXPECT_EQ(Booster(2)->DiceInfo.Get(), t.world(2).Find(info));
    if (closeBy == 0)
      ASSERT_TRUE(t.phone(2).Press(info + "/Content/Close"));
    else
      t.phone(2).Back();
    t.table().RunFrames(1);
    EXPECT_EQ(StackNames(t, 2), std::vector<std::string>{"Gameplay"});
    EXPECT_EQ(t.world(2).Find(info), nullptr);
  }
}

TEST_F(DiceBooster, AValueOutsideTheDieIsNotStored) {
  t.On(1, [&] { Booster(1)->LetsChangeDice(7); });
  EXPECT_FALSE(Booster(1)->IsBoostApplied);
  EXPECT_EQ(Booster(1)->ResetDiceCount, 0);
  EXPECT_TRUE(UndoOn(1));
  EXPECT_TRUE(t.Logged(1, "the dice booster refused the value 7"));
}

TEST(DiceBoosterWithoutAMatch, AConfirmedValueHasNowhereToGoAndTheWindowStillCloses) {
  BootedGame game;
  ASSERT_TRUE(game.ok);
  Node* window = MenuMatchContext::Shared().OpenBoardWindow(ResetDiceController::kApplyBoostTemplate, "ApplyBoost",
                                                            game.world().Find("Canvas"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(game.StackNames(), "ApplyBoost");
  EXPECT_EQ(MenuMatchContext::Shared().OpenBoardWindow(ResetDiceController::kApplyBoostTemplate, "ApplyBoost",
                                                       game.world().Find("Canvas")),
            nullptr);
  game.world().Random().QueueInt(2);
  ASSERT_TRUE(game.f.Press("Canvas/ApplyBoost/Content/Odd"));
  ASSERT_TRUE(game.f.Press("Canvas/ApplyBoost/Content/Apply"));
  game.f.RunFrames(1);
  EXPECT_TRUE(game.world().HasLogLine("the dice booster has no match to take its value"));
  EXPECT_EQ(game.StackNames(), "");
  EXPECT_EQ(game.world().Find("Canvas/ApplyBoost"), nullptr);
}

}  // namespace
}  // namespace pondra::test
