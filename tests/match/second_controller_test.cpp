#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "board_fixture.h"
#include "match/match_engine.h"

namespace pondra::test {
namespace {

// A controller of its own on the shared rules, as one for online matches is: the dice presses
// come to its RollDice hook, and the turn passes only when it lets it.
class HeldTurnEngine final : public MatchEngine {
 public:
  void Open() {
    PlayerTurn = Player::Player1;
    ShowTurn();
  }
  void HaveToTurnChange() override {
    if (IsDice1IsMoved) ++turnsOver;
    if (passTurn) MatchEngine::HaveToTurnChange();
  }

  std::vector<Player> presses;
  int turnsOver = 0;
  bool passTurn = false;

 protected:
  void RollDice(Player seat) override {
    presses.push_back(seat);
    MatchEngine::RollDice(seat);
  }
};

// The board's parts as its template names them for a controller.
nlohmann::json ControllerSettings() {
  nlohmann::json settings = {{"Dices", nlohmann::json::array()}, {"PlayerDice", nlohmann::json::array()}};
  for (int k = 1; k <= kSeatCount; ++k) {
    std::string seat = "Player" + std::to_string(k);
    settings["Dices"].push_back("Content/Dices/" + seat);
    settings["PlayerDice"].push_back("Content/Dices/" + seat);
    settings["PlayerDice"].push_back("");
    for (int t = 1; t <= kTokensPerSeat; ++t) settings[seat + "Token"].push_back("Board/" + seat + "/Token_" + std::to_string(t));
  }
  settings["BackButton"] = "Content/BackButton";
  return settings;
}

class SecondController : public BoardFixture {
 protected:
  // The board with its offline controller switched off before it starts, and this one in its place.
  void SetUp() override {
    board = f.world().Instantiate("Gameplay/Gameplay", nullptr, "Gameplay");
    ASSERT_NE(board, nullptr);
    game = board->GetComponent<Gameplay>();
    game->enabled = false;
    auto made = std::make_shared<HeldTurnEngine>();
    made->Configure(ControllerSettings());
    board->AttachComponent(made);
    engine = made.get();
    engine->Open();
    f.RunFrames(1);
  }
  HeldTurnEngine* engine = nullptr;
};

TEST_F(SecondController, PlaysByTheSharedRulesThroughItsHooks) {
  Node* token = engine->TokensOf(Player::Player1).at(0);
  engine->PlaceKookari(token, 5);
  f.world().Random().QueueInt(3);
  ASSERT_TRUE(f.Press(engine->Dices.at(0).Get()->Path()));
  EXPECT_EQ(engine->presses, std::vector<Player>{Player::Player1});
  EXPECT_EQ(engine->Dice1, 3);
  f.RunSeconds(2);  // the only movable token walks by itself
  EXPECT_EQ(KookariIndex(token), 8);
  EXPECT_EQ(engine->turnsOver, 1);
  EXPECT_EQ(engine->PlayerTurn, Player::Player1);  // held: the controller decides
  EXPECT_EQ(game->Dice1, 0);                       // the offline controller never ran

  // Let go, the next move passes the turn as the rules say (seat 2 of four seats).
  engine->passTurn = true;
  engine->ResetDicesValue();
  engine->GiveButtonEnable();
  f.world().Random().QueueInt(2);
  ASSERT_TRUE(f.Press(engine->Dices.at(0).Get()->Path()));
  f.RunSeconds(2);
  EXPECT_EQ(KookariIndex(token), 10);
  EXPECT_EQ(engine->PlayerTurn, Player::Player2);
}

}  // namespace
}  // namespace pondra::test
