#pragma once

#include "accounts/score_manager.h"
#include "board_fixture.h"
#include "frontend/main_screen.h"
#include "frontend/register_components.h"

namespace pondra::test {

// The board fixture with the menu's side of a match: the menu's match context (its sounds reach
// the sound manager, whose clips the backend records) and the menu state the results read.
class MatchFixture : public BoardFixture {
 protected:
  MatchFixture() {
    RegisterFrontendComponents();
    if (Node* sounds = f.world().Instantiate("Managers/SoundsManager")) f.world().DontDestroyOnLoad(sounds);
  }

  // What the main menu sets before a match: its size and whether computer seats play. The
  // results decide a match only with it.
  void UseMenuState(int players, bool computer) {
    if (!ScoreManager::instace()) f.world().DontDestroyOnLoad(f.world().Instantiate("Managers/ScoreManager"));
    if (!MainScreen::instace()) f.world().CreateNode("Menu")->AddComponent<MainScreen>();
    auto* score = ScoreManager::instace();
    score->TwoPlayer = players == 2;
    score->ThreePlayer = players == 3;
    score->FourPlayer = players == 4;
    score->ClearFinishingOrder();
    MainScreen::instace()->IsComputer = computer;
  }
};

}  // namespace pondra::test
