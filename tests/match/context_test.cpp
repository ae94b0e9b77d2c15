#include <gtest/gtest.h>

#include "frontend/menu_match_context.h"
#include "match/match_context.h"
#include "match/offline_match.h"
#include "match_fixture.h"

namespace pondra::test {
namespace {

// A context that records what the match asks of it.
class RecordingContext final : public MatchContext {
 public:
  bool IsOnline() const override { return online; }
  void PlaySound(MatchSound sound) override { sounds.push_back(sound); }
  void Vibrate() override { ++vibrations; }
  std::string SeatName(Player seat) const override { return PlayerTag(seat); }
  void LeaveMatch() override { ++leaves; }

  bool online = false;
  std::vector<MatchSound> sounds;
  int vibrations = 0, leaves = 0;
};

class GivenContext : public MatchFixture {
 protected:
  // A board given `context` before its start-up, set up as two people on one phone.
  void StartWith(RecordingContext& context) {
    board = f.world().Instantiate("Gameplay/Gameplay", nullptr, "Gameplay");
    ASSERT_NE(board, nullptr);
    game = board->GetComponent<Gameplay>();
    SetUpOfflineMatch(*game, *FindOfflineMode("LocalTwoPlayer"), &context);
    f.RunFrames(1);
  }
  RecordingContext context;
};

// The given context, not the menu's managers, hears the turn, the roll, the steps and the back
// button: nothing reaches the sound manager.
TEST_F(GivenContext, CarriesTheSoundsTheVibrationAndTheBackButton) {
  StartWith(context);
  EXPECT_EQ(context.sounds, std::vector<MatchSound>{MatchSound::TurnChanged});
  EXPECT_EQ(context.vibrations, 1);

  Place(Player::Player1, 1, 5);
  context.sounds.clear();
  ASSERT_TRUE(Roll(2));
  f.RunSeconds(2);
  EXPECT_EQ(context.sounds, (std::vector<MatchSound>{MatchSound::DiceThrow, MatchSound::Step, MatchSound::Step, MatchSound::Step,
                                                     MatchSound::TurnChanged}));
  EXPECT_EQ(IndexOf(Player::Player1, 1), 7);
  EXPECT_TRUE(SoundsSinceLastCall().empty());

  ASSERT_TRUE(f.Press(game->BackButton.Get()->Path()));
  EXPECT_EQ(context.leaves, 1);
}

// An online context keeps seat 1's dice closed at the start: the room hands out the turns.
TEST_F(GivenContext, OnlineKeepsTheFirstDiceClosed) {
  context.online = true;
  StartWith(context);
  EXPECT_FALSE(DiceInteractable(Player::Player1));
}

// The front end's context, installed for boards the menu did not open, reads the menu as it is.
TEST_F(GivenContext, TheMenusContextReadsTheMenu) {
  EXPECT_EQ(&DefaultMatchContext(), &MenuMatchContext::Shared());
  MatchContext& menuContext = DefaultMatchContext();
  EXPECT_FALSE(menuContext.IsOnline());  // no menu yet
  EXPECT_EQ(menuContext.SeatName(Player::Player2), "");
  UseMenuState(2, false);
  MainScreen::instace()->Player3Name = "Asha";
  MainScreen::instace()->IsOnline = true;
  EXPECT_EQ(menuContext.SeatName(Player::Player3), "Asha");
  EXPECT_TRUE(menuContext.IsOnline());
}

}  // namespace
}  // namespace pondra::test
