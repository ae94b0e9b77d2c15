#include <gtest/gtest.h>

#include "board_fixture.h"
#include "board_ui/keyboard_play.h"
#include "platform/core/input_state.h"

namespace pondra::test {
namespace {

// Keys reach the board as the window delivers them: queued input, dispatched by the next frame.
class Keyboard : public BoardFixture {
 protected:
  void Key(const std::string& key, int frames = 2) {
    f.world().Input().Queue(KeyPressed{key});
    f.RunFrames(frames);
  }
  void RollWithKey(int value, const std::string& key = "space") {
    f.world().Random().QueueInt(value);
    Key(key);
  }
  KeyboardPlay& Keys() { return *board->GetComponent<KeyboardPlay>(); }
};

TEST_F(Keyboard, SpaceAndEnterRollOnlyWhenTheDieCouldBeTapped) {
  struct Case {
    const char* what;
    Mode mode;
    Player turn;  // the seat to move when the key comes
    bool rolled;
  };
  const Case cases[] = {
      {"the person to move, space", &Gameplay::LocalFourPlayer, Player::Player1, true},
      {"a second person on one phone", &Gameplay::LocalFourPlayer, Player::Player2, true},
      {"a computer seat's turn", &Gameplay::AndroidTwoPlayer, Player::Player3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(c.mode);
    if (c.turn != Player::Player1) {
      // A 2 with every token in the yard passes the turn on.
      ASSERT_TRUE(Roll(2));
      f.RunFrames(1);
      ASSERT_EQ(game->PlayerTurn, c.turn);
    }
    RollWithKey(5);
    EXPECT_EQ(game->PlayerTurn != c.turn || game->Dice1 != 0, c.rolled);
    // Nothing was drawn for a refused key: the queued value still waits for a roll.
    EXPECT_EQ(f.world().Random().QueuedInts(), c.rolled ? 0u : 1u);
  }
}

TEST_F(Keyboard, EnterRollsWhileNoInputFieldTakesItAndAPendingRollRefusesTheNext) {
  StartMatch(&Gameplay::LocalFourPlayer);
  f.world().Random().QueueInt(6);
  f.world().Input().Queue(KeyEnter{});
  f.RunFrames(2);
  EXPECT_EQ(game->Dice1, 6);
  RollWithKey(3, "space");
  EXPECT_EQ(game->Dice1, 6);
  EXPECT_EQ(f.world().Random().QueuedInts(), 1u);
}

TEST_F(Keyboard, NumberKeysChooseThroughTheTapsRefusals) {
  StartMatch(&Gameplay::LocalFourPlayer);
  // Before any roll a number does nothing.
  Key("1");
  EXPECT_EQ(IndexOf(Player::Player1, 1), 0);
  // A token too close to the centre for a 6 is refused; another takes the roll.
  Place(Player::Player1, 3, 38);
  RollWithKey(6);
  Key("3");
  EXPECT_FALSE(game->IsDice1IsMovable);
  Key("2");
  EXPECT_TRUE(game->IsDice1IsMovable);
  // A second choice while the first move runs is refused, as a second tap is.
  Key("4");
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 2), 1);
  EXPECT_EQ(IndexOf(Player::Player4, 4), 0);
  EXPECT_EQ(IndexOf(Player::Player1, 4), 0);
  EXPECT_EQ(IndexOf(Player::Player1, 3), 38);
}

TEST_F(Keyboard, ArrowsWalkTheMovableTokensAndEnterChooses) {
  StartMatch(&Gameplay::LocalFourPlayer);
  Place(Player::Player1, 1, 10);
  RollWithKey(6);
  ASSERT_EQ(game->MovableKookari.size(), 4u);
  Key("right");
  EXPECT_EQ(Keys().Selected(), Token(Player::Player1, 1));
  Key("right");
  Key("right");
  Key("left");
  EXPECT_EQ(Keys().Selected(), Token(Player::Player1, 2));
  EXPECT_NE(Token(Player::Player1, 2)->Find("KeySelection"), nullptr);
  Key("enter");
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 2), 1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 10);
  EXPECT_EQ(Keys().Selected(), nullptr);
}

TEST_F(Keyboard, SpaceNeverPressesAButtonOfAWindowLyingOverTheDie) {
  StartMatch(&Gameplay::LocalFourPlayer);
  Node* die = Dice(Player::Player1);
  int pressed = 0;
  Node* button = f.world().CreateNode("OverTheDie");
  button->anchoredPosition = {ComputeCanvasTransform(*die).position.x, ComputeCanvasTransform(*die).position.y, 0};
  button->size = {200, 200};
  button->drawLayer = 50;
  button->button.emplace();
  button->button->AddListener([&] { ++pressed; });
  f.RunFrames(1);
  RollWithKey(4);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(game->Dice1, 0);
  EXPECT_EQ(f.world().Random().QueuedInts(), 1u);
}

TEST_F(Keyboard, AWindowOverTheBoardTakesTheKeysAsItTakesTaps) {
  StartMatch(&Gameplay::LocalFourPlayer);
  RollWithKey(6);
  // A dialog with a full-screen backdrop over the board.
  Node* cover = f.world().CreateNode("Cover");
  cover->size = {720, 1280};
  cover->drawLayer = 50;
  cover->image.emplace();
  cover->image->raycastTarget = true;
  f.RunFrames(1);
  Key("1");
  EXPECT_FALSE(game->IsDice1IsMovable);
  f.world().Destroy(cover);
  f.RunFrames(1);
  Key("1");
  EXPECT_TRUE(game->IsDice1IsMovable);
}

}  // namespace
}  // namespace pondra::test
