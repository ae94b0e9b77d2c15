#include "results/win_kookari_collector.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "board_ui/help_indicator.h"
#include "frontend/main_screen.h"
#include "frontend/own_record.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "match/board_lookup.h"
#include "match/gameplay.h"
#include "match/match_context.h"
#include "online/multiplayer_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "results/result_extras.h"
#include "results/winning_screen.h"

namespace pondra {

void WinKookariCollector::Configure(const nlohmann::json& params) { ReadSetting(params, "WinCount", winCountPath_); }

void WinKookariCollector::Awake() {
  // The path may come from Configure, so that has to run earlier to have an effect. If the node is
  // not found, tokens are still counted but no label is updated.
  if (Node* counters = GetNode().Find(winCountPath_)) WinCount = counters->AsRef();
}

void WinKookariCollector::Start() {
  RegisterAsInstance();
  RegisterAsLivePart<FinishLine>(this);
}

MatchEngine* WinKookariCollector::Game() const { return BoardComponent<MatchEngine>(GetNode()); }

bool WinKookariCollector::OnlineMatch() const {
  const MatchEngine* game = Game();
  return game ? game->IsOnline() : DefaultMatchContext().IsOnline();
}

void WinKookariCollector::AssignNaming() {
  auto* menu = MainScreen::instace();
  if (!menu) return;
  Player1Name = menu->Player1Name;
  Player2Name = menu->Player2Name;
  Player3Name = menu->Player3Name;
  Player4Name = menu->Player4Name;
}

const std::string& WinKookariCollector::SeatName(Player seat) const {
  const std::string* names[] = {&Player1Name, &Player2Name, &Player3Name, &Player4Name};
  return *names[SeatNumber(seat)];
}

bool WinKookariCollector::HasWon(Player seat) {
  MatchEngine* game = Game();
  return game && game->IsPlayerWin(seat);
}

void WinKookariCollector::Append(Player seat) {
  if (auto* score = ScoreManager::instace()) score->PlayerNameArray.push_back(SeatName(seat));
}

void WinKookariCollector::AddInCollector(Node* Token) {
  if (!Token) return;
  AssignNaming();
  auto seat = PlayerFromTag(Token->Tag());
  std::vector<Node*>* lists[kSeatCount] = {&Player1, &Player2, &Player3, &Player4};
  std::vector<Node*>* list = seat ? lists[SeatNumber(*seat)] : nullptr;
  if (!list || std::find(list->begin(), list->end(), Token) != list->end()) {
    Token->SetActive(false);
    return;
  }
  list->push_back(Token);
  if (Node* counters = WinCount.Get()) SetLabel(counters->Find(PlayerTag(*seat) + "/Text"), std::to_string(list->size()));
  if (list->size() == static_cast<std::size_t>(kTokensPerSeat)) {
    Append(*seat);
    if (MatchEngine* game = Game()) game->IsPlayerWin(*seat) = true;
    if (!OnlineMatch())
      if (auto* score = ScoreManager::instace(); score && score->KookariName.empty()) score->KookariName = ColourName(*seat);
    ResultDeclaration();
  }
  Token->SetActive(false);
}

// Goes through all of the first `last` seats, carrying on past the winner. If seat 3 of four
// completes first, its name is already recorded, so seats 1, 2 and 4 follow and the order is 3, 1,
// 2, 4; personWon is false because k was 2. With no winner, personWon is left untouched.
bool WinKookariCollector::AppendUntilWinner(int last, bool& personWon) {
  bool decided = false;
  for (int k = 0; k < last; ++k) {
    Player seat = static_cast<Player>(k);
    if (!HasWon(seat)) {
      Append(seat);
    } else if (!decided) {
      decided = true;
      personWon = k == 0;
    }
  }
  return decided;
}

void WinKookariCollector::ResultDeclaration() {
  MatchEngine* game = Game();
  if (game && game->IsGameOver) return;  // already decided: one result screen per match
  auto* score = ScoreManager::instace();
  auto* menu = MainScreen::instace();
  if (!score || !menu) return;
  const bool two = score->TwoPlayer, three = score->ThreePlayer, four = score->FourPlayer;

  if (menu->IsComputer || OnlineMatch()) {
    // The first seat to complete decides. Two seats are 1 and 3.
    if (two) {
      bool personWon = HasWon(Player::Player1);
      Append(personWon ? Player::Player3 : Player::Player1);
      GenerateResultScreen(personWon);
      return;
    }
    int seats = (three && menu->IsComputer) ? 3 : four ? 4 : 0;
    if (seats == 0) return;
    bool personWon = false;
    if (AppendUntilWinner(seats, personWon)) GenerateResultScreen(personWon);
    return;
  }

  // On one phone the match goes on until one seat is left; the screen is always the win screen.
  const std::size_t recorded = score->PlayerNameArray.size();
  int seats = 0;  // the seats of the match, when all but one have completed
  if (two) {
    if (recorded != 1) return;
    Append(HasWon(Player::Player1) ? Player::Player3 : Player::Player1);
  } else if (three || four) {
    seats = three ? 3 : 4;
    if (recorded != static_cast<std::size_t>(seats - 1)) return;  // the completed seat is skipped from now on
    for (int k = 0; k < seats; ++k)
      if (!HasWon(static_cast<Player>(k))) Append(static_cast<Player>(k));
  } else {
    return;
  }
  GenerateResultScreen(true);
}

void WinKookariCollector::GenerateResultScreen(bool Result) {
  const bool online = OnlineMatch();
  if (online) UpdateScoreOnFireBase(Result);
  if (online) {
    SetOffAllKookariOnline();
    if (auto* rooms = MultiplayerManager::Instance()) rooms->IsGameRunning = false;
  } else {
    SetOffAllKookari();
  }
  if (MatchEngine* game = Game()) game->IsGameOver = true;

  if (Result)
    if (auto* sounds = SoundsManager::instance()) sounds->PlayCheerSound();
  Node* window =
      GetWorld().Instantiate(Result ? "MainMenu/WinningScreen" : "MainMenu/LoseScreen", GetNode().Parent(), "WinningScreen");
  if (!window) return;
  window->anchoredPosition = {0, 0, 0};
  window->localScale = {1, 1, 1};
  WinningScreen = window->AsRef();
  if (auto* screen = window->GetComponent<pondra::WinningScreen>()) screen->OnlineMatch = online;
  // Home is the back key here: both leave an online match's room (the window stack does it).
  BindButton(window, "Content/Home", CloseTopWindow);
  if (Result)
    BindButton(window, "Content/Share", [w = window->AsRef()] {
      if (Node* n = w.Get())
        if (auto* screen = n->GetComponent<pondra::WinningScreen>()) screen->ShareResult();
    });
  AddResultExtras(*window, online);
  if (auto* stack = StackManager::Instance()) stack->Push(window);
}

void WinKookariCollector::UpdateScoreOnFireBase(bool Increase) {
  auto* score = ScoreManager::instace();
  if (!score) return;
  score->UpdateDataOnFirebase(OwnRecord(GetWorld(), Increase ? 1 : 0, Increase ? 0 : 1));
  (Increase ? score->WinningHands : score->LosingHands) += 1;
}

void WinKookariCollector::SetOffAllKookari() {
  MatchEngine* game = Game();
  if (!game) return;
  for (int k = 0; k < kSeatCount; ++k)
    for (Node* token : game->TokensOf(static_cast<Player>(k)))
      if (token) token->SetActive(false);
  HelpIndicator* help = BoardComponent<HelpIndicator>(GetNode());
  if (!help) help = GetNode().GetComponentInChildren<HelpIndicator>();
  if (help) help->ClearMoveTokenParent();
}

// The online engine keeps its tokens in the same board lists.
void WinKookariCollector::SetOffAllKookariOnline() { SetOffAllKookari(); }

void WinKookariCollector::OpponentLeftRoom() {
  LogInfo("OpponentLeftRoom");
  AssignNaming();
  Append(Player::Player1);
  if (MatchEngine* game = Game()) game->IsPlayerWin(Player::Player1) = true;
  ResultDeclaration();
}

}  // namespace pondra
