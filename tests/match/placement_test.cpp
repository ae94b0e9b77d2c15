#include <gtest/gtest.h>

#include "board_fixture.h"
#include "match/board_parts.h"
#include "platform/core/template_library.h"

namespace pondra::test {
namespace {

// A part that does nothing, made where the board template names the computer player.
class NoComputerPlayer final : public Component {};

// Where tokens stand is the match's own: a board without the computer player still sends a
// captured token home and lays out the tokens that share a square.
class WithoutComputerPlayer : public BoardFixture {
 protected:
  void SetUp() override {
    ComponentRegistry::Global().Register<NoComputerPlayer>("BoatPerfomance");
    StartMatch(&Gameplay::LocalFourPlayer);
    ASSERT_EQ(board->GetComponent<ComputerPlayer>(), nullptr);
  }
  void TearDown() override { RegisterComputerComponents(); }
};

TEST_F(WithoutComputerPlayer, ACapturedTokenGoesHomeAndASharedSquareIsLaidOut) {
  Place(Player::Player1, 1, 19);
  Place(Player::Player2, 1, 12);  // the square seat 1 reaches at 22
  ASSERT_TRUE(Roll(3));
  f.RunSeconds(2);
  ASSERT_EQ(IndexOf(Player::Player1, 1), 22);
  EXPECT_EQ(IndexOf(Player::Player2, 1), 0);
  EXPECT_EQ(PositionOf(Player::Player2, 1), Board().Player2DefaultPosition[0]);

  Place(Player::Player3, 2, 2);  // the same square again, seat 3's index 2
  ASSERT_EQ(Square(Player::Player3, 2), Square(Player::Player1, 22));
  EXPECT_FLOAT_EQ(PositionOf(Player::Player1, 1).x - Square(Player::Player1, 22).x, 0);
  EXPECT_FLOAT_EQ(PositionOf(Player::Player3, 2).x - Square(Player::Player3, 2).x, 8);
  EXPECT_EQ(Token(Player::Player3, 2)->drawLayer, 1);
}

}  // namespace
}  // namespace pondra::test
