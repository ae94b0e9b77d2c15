#include "results/win_kookari_collector.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "board_ui/help_indicator.h"
#include "frontend/main_screen.h"
#include "match/board_lookup.h"
#include "match/gameplay.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void WinKookariCollector::Configure(const nlohmann::json& params) { winCountPath_ = params.value("WinCount", winCountPath_); }

void WinKookariCollector::Awake() {
  if (Node* counters = GetNode().Find(winCountPath_)) WinCount = counters->AsRef();
}

void WinKookariCollector::Start() { RegisterAsInstance(); }

Gameplay* WinKookariCollector::Game() const { return BoardComponent<Gameplay>(GetNode()); }

void WinKookariCollector::AddInCollector(Node* Token) {
  if (!Token) return;
  auto seat = PlayerFromTag(Token->Tag());
  std::vector<Node*>* lists[kSeatCount] = {&Player1, &Player2, &Player3, &Player4};
  std::vector<Node*>* list = seat ? lists[SeatNumber(*seat)] : nullptr;
  if (!list || std::find(list->begin(), list->end(), Token) != list->end()) {
    Token->SetActive(false);
    return;
  }
  list->push_back(Token);
  if (Node* counters = WinCount.Get())
    if (Node* text = counters->Find(PlayerTag(*seat) + "/Text"); text && text->text) text->text->text = std::to_string(list->size());
  if (list->size() == kTokensPerSeat) {
    FinishingOrder.push_back(PlayerTag(*seat));
    if (Gameplay* game = Game()) game->IsPlayerWin(*seat) = true;
    ResultDeclaration();
  }
  Token->SetActive(false);
}

void WinKookariCollector::ResultDeclaration() {
  Gameplay* game = Game();
  if (!game || game->IsGameOver) return;
  MainScreen* menu = MainScreen::instace();
  bool computer = game->IsPlayingAsBoat || (menu && menu->IsComputer);
  int playing = 0;
  for (int k = 0; k < kSeatCount; ++k) playing += game->IsPlayerWin(static_cast<Player>(k)) ? 0 : 1;
  // Against the computer the first seat home decides; on one phone the last seat left loses.
  if (!computer && playing > 1) return;
  game->IsGameOver = true;
  LogInfo("match decided: " + (FinishingOrder.empty() ? std::string("?") : FinishingOrder.front()) + " completed first");
  SetOffAllKookari();
}

void WinKookariCollector::SetOffAllKookari() {
  Gameplay* game = Game();
  if (!game) return;
  for (int k = 0; k < kSeatCount; ++k)
    for (Node* token : game->TokensOf(static_cast<Player>(k))) token->SetActive(false);
  HelpIndicator* help = GetNode().GetComponentInChildren<HelpIndicator>();
  if (!help) help = HelpIndicator::instace();
  if (help) help->ClearMoveTokenParent();
}

}  // namespace pondra
