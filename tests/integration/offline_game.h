#pragma once

#include <string>
#include <vector>

#include "accounts/score_manager.h"
#include "booted_game.h"
#include "extras/ad_manager.h"
#include "match/gameplay.h"

namespace pondra::test {

// The game from its start, driven through the main menu as a person would, with the die values
// queued in the order of the rolls.
struct OfflineGame : BootedGame {
  using BootedGame::BootedGame;

  Gameplay* game() { return Gameplay::Instance(); }
  ScoreManager& score() { return *ScoreManager::instace(); }

  // Closes the house interstitial when one is showing over the game.
  void CloseInterstitial() {
    if (Node* close = world().Find("AdManager/HouseInterstitial/Content/Close"); close && close->ActiveInHierarchy())
      f.Press(close->Path());
  }

  // Main menu → player selection → count → names → start; false with a message on any failure.
  ::testing::AssertionResult StartFromMenu(bool computer, int players, const std::vector<std::string>& names = {}) {
    if (!f.Press(computer ? "Canvas/MainMenu/PlayVsComputer" : "Canvas/MainMenu/PlayLocalPlayer"))
      return ::testing::AssertionFailure() << f.LastError();
    f.RunFrames(1);
    return StartFromSelection(players, names);
  }

  // From the open player-selection window: count → names → start.
  ::testing::AssertionResult StartFromSelection(int players, const std::vector<std::string>& names = {}) {
    const char* counts[] = {"TwoPlayer", "ThreePlayer", "FourPlayer"};
    const std::string panel = "Canvas/PlayerSelectionPanel/Content/";
    if (!f.Press(panel + "Counts/" + counts[players - 2])) return ::testing::AssertionFailure() << f.LastError();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!names[i].empty() && !f.Type(panel + counts[players - 2] + "/Player" + std::to_string(i + 1) + "/InputField", names[i]))
        return ::testing::AssertionFailure() << f.LastError();
    if (!f.Press(panel + "GameStart")) return ::testing::AssertionFailure() << f.LastError();
    CloseInterstitial();
    f.RunFrames(1);  // the board starts
    if (!game()) return ::testing::AssertionFailure() << "no match controller started";
    return ::testing::AssertionSuccess();
  }

  // Fixture: every token of the seats in the match one square before the centre.
  void PlaceAllAt(int index) {
    for (int k = 0; k < kSeatCount; ++k)
      if (!game()->IsPlayerWin(static_cast<Player>(k)))
        for (Node* token : game()->TokensOf(static_cast<Player>(k))) game()->PlaceKookari(token, index);
  }

  // Plays the given rolls: presses the die of a person's seat when it can be pressed and taps
  // a movable token when a person must choose; the computer plays its own seats. Runs until a
  // result screen exists (true) or `maxSeconds` of game time pass.
  bool PlayUntilResult(const std::vector<int>& dice, double maxSeconds = 120) {
    return PlayUntil(
        dice, [this] { return world().Find("Canvas/WinningScreen") != nullptr; }, maxSeconds);
  }
  // The same, until `done` holds.
  bool PlayUntil(const std::vector<int>& dice, const std::function<bool()>& done, double maxSeconds = 120) {
    for (int v : dice) world().Random().QueueInt(v);
    const double deadline = world().Time() + maxSeconds;
    while (world().Time() < deadline) {
      if (done()) return true;
      Gameplay* g = game();
      if (!g) return false;
      Player seat = g->PlayerTurn;
      if (!g->IsPlayerAsBoat(seat)) {
        auto k = static_cast<std::size_t>(SeatNumber(seat));
        Node* die = k < g->Dices.size() ? g->Dices[k].Get() : nullptr;
        if (die && die->button && die->button->interactable && die->ActiveInHierarchy()) {
          f.Press(die->Path());
          continue;
        }
        if (g->MovableKookari.size() > 1 && !g->IsDice1IsMovable && !g->IsDice1IsMoved) {
          f.TapNode(g->MovableKookari.front()->Path());
          continue;
        }
      }
      f.RunFrames(1);
    }
    return false;
  }
};

}  // namespace pondra::test
