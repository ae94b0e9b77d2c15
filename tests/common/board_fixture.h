#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "board_ui/register_components.h"
#include "computer/register_components.h"
#include "match/game_board_point.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "match/offline_match.h"
#include "match/register_components.h"
#include "platform/core/draw_list.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"
#include "results/register_components.h"
#include "results/win_kookari_collector.h"

namespace pondra::test {

using Mode = void (Gameplay::*)();

// A board made from the real template in a headless world, driven as a person drives it: press
// the dice button, tap a token, let game time pass. Only the board's own libraries are
// registered (match, board_ui, computer, results), so a test of the board links neither the
// application nor the server; the board plays with the default match context.
class BoardFixture : public ::testing::Test {
 protected:
  BoardFixture() : scope_(f.world()) {
    SetStderrLevel(LogLevel::Error);
    RegisterMatchComponents();
    RegisterBoardUiComponents();
    RegisterComputerComponents();
    RegisterResultsComponents();
  }

  // A fresh board (the previous one, if any, is destroyed first).
  void StartMatch(Mode mode) {
    if (board) {
      f.world().Destroy(board.Get());
      f.RunFrames(1);
    }
    board = f.world().Instantiate("Gameplay/Gameplay", nullptr, "Gameplay");
    ASSERT_NE(board, nullptr);
    game = board->GetComponent<Gameplay>();
    ASSERT_NE(game, nullptr);
    const OfflineMode* offline = nullptr;
    for (auto& m : OfflineModes())
      if (m.setUp == mode) offline = &m;
    ASSERT_NE(offline, nullptr) << "not an offline mode";
    SetUpOfflineMatch(*game, *offline, nullptr);  // as the menu does, with the default context
    f.RunFrames(1);                               // the board's start-up
    SoundsSinceLastCall();
  }

  Node* Token(Player seat, int number) { return game->TokensOf(seat).at(static_cast<std::size_t>(number - 1)); }
  int IndexOf(Player seat, int number) { return KookariIndex(Token(seat, number)); }
  Vec3 PositionOf(Player seat, int number) { return Token(seat, number)->anchoredPosition; }
  void Place(Player seat, int number, int index) { game->PlaceKookari(Token(seat, number), index); }
  // Puts a seat's four tokens at these indices (41: home, handed to the results).
  void PlaceSeat(Player seat, const std::array<int, 4>& indices) {
    for (int t = 1; t <= 4; ++t) {
      if (indices[static_cast<std::size_t>(t - 1)] == 41)
        Finish(seat, t);
      else
        Place(seat, t, indices[static_cast<std::size_t>(t - 1)]);
    }
  }
  // Brings a token home without walking it: index 41, handed to the board's results.
  void Finish(Player seat, int number) {
    SetKookariIndex(Token(seat, number), 41);
    board->GetComponent<WinKookariCollector>()->AddInCollector(Token(seat, number));
  }
  Node* Dice(Player seat) { return game->Dices.at(static_cast<std::size_t>(SeatNumber(seat))).Get(); }
  bool DiceInteractable(Player seat) { return Dice(seat)->button->interactable; }

  // Queues the die value and presses the dice button of the seat to move, as a person would.
  bool Roll(int value) {
    f.world().Random().QueueInt(value);
    return f.Press(Dice(game->PlayerTurn)->Path());
  }
  // A pointer-down at the token's centre on the canvas.
  bool Tap(Player seat, int number) {
    Vec2 at = ComputeCanvasTransform(*Token(seat, number)).position;
    return f.TapAt(at.x, at.y);
  }
  Vec3 Square(Player seat, int index) {
    Vec3 at;
    EXPECT_TRUE(Board().PositionOf(seat, 1, index, at));
    return at;
  }
  GameBoardPoint& Board() { return *board->GetComponent<GameBoardPoint>(); }
  std::vector<std::string> SoundsSinceLastCall() {
    std::vector<std::string> clips;
    auto& sounds = f.backend().sounds;
    for (std::size_t i = soundsSeen_; i < sounds.size(); ++i) clips.push_back(sounds[i].clip);
    soundsSeen_ = sounds.size();
    return clips;
  }
  static long Count(const std::vector<std::string>& clips, const std::string& clip) {
    return std::count(clips.begin(), clips.end(), clip);
  }

  HeadlessFixture f;
  // References: a test may destroy the board, which turns both null.
  Ref<Node> board;
  Ref<Gameplay> game;

 private:
  World::Scope scope_;
  std::size_t soundsSeen_ = 0;
};

}  // namespace pondra::test
