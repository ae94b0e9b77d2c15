#include "match/gameplay.h"

#include <nlohmann/json.hpp>

#include "board_ui/get_current_index.h"
#include "board_ui/help_indicator.h"
#include "computer/boat_perfomance.h"
#include "frontend/main_screen.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "results/win_kookari_collector.h"

namespace pondra {

namespace {
std::vector<std::string> ReadPaths(const nlohmann::json& params, const char* key) {
  std::vector<std::string> paths;
  if (auto it = params.find(key); it != params.end() && it->is_array())
    for (auto& p : *it) paths.push_back(p.is_string() ? p.get<std::string>() : std::string());
  return paths;
}

template <class T>
Ref<T> RefTo(T* component) {
  return component ? Ref<T>(std::static_pointer_cast<T>(component->shared_from_this())) : Ref<T>();
}
}  // namespace

bool MatchIsOnline() {
  MainScreen* menu = MainScreen::instace();
  return menu && menu->IsOnline;
}

Gameplay* Gameplay::ForNode(const Node& node) { return BoardComponent<Gameplay>(node); }

void Gameplay::Configure(const nlohmann::json& params) {
  paths_.dices = ReadPaths(params, "Dices");
  paths_.playerDice = ReadPaths(params, "PlayerDice");
  static const char* kTokenKeys[kSeatCount] = {"Player1Token", "Player2Token", "Player3Token", "Player4Token"};
  for (int k = 0; k < kSeatCount; ++k) paths_.tokens[k] = ReadPaths(params, kTokenKeys[k]);
  DiceAnimSprites = ReadPaths(params, "DiceAnimSprites");
  DiceSprites = ReadPaths(params, "DiceSprites");
  paths_.backButton = params.value("BackButton", std::string());
}

void Gameplay::Awake() {
  Node& root = GetNode();
  auto find = [&](const std::string& path) -> Node* {
    if (path.empty()) return nullptr;
    Node* n = root.Find(path);
    if (!n) LogError("Gameplay: the board has no '" + path + "'");
    return n;
  };
  Dices.clear();
  for (auto& p : paths_.dices) {
    Node* n = find(p);
    Dices.push_back(n ? n->AsRef() : Ref<Node>());
  }
  PlayerDice.clear();
  for (auto& p : paths_.playerDice) {
    Node* n = find(p);
    PlayerDice.push_back(n ? n->AsRef() : Ref<Node>());
  }
  for (int k = 0; k < kSeatCount; ++k) {
    auto& list = TokensOf(static_cast<Player>(k));
    list.clear();
    for (auto& p : paths_.tokens[k])
      if (Node* n = find(p)) list.push_back(n);
  }
  if (Node* back = find(paths_.backButton)) BackButton = back->AsRef();
  board_ = RefTo(root.GetComponent<GameBoardPoint>());
  boat_ = RefTo(root.GetComponent<BoatPerfomance>());
  collector_ = RefTo(root.GetComponent<WinKookariCollector>());
  help_ = RefTo(root.GetComponentInChildren<HelpIndicator>());
}

void Gameplay::Start() {
  RegisterAsInstance();
  if (wired_) return;
  wired_ = true;
  if (Node* back = BackButton.Get(); back && back->button) {
    back->button->AddListener([] {
      if (StackManager* stack = StackManager::Instance())
        stack->CloseButton();
      else
        LogWarning("the board's back button: there is no window stack");
    });
  }
  void (Gameplay::*rolls[kSeatCount])() = {&Gameplay::RollDicePlayer1, &Gameplay::RollDicePlayer2, &Gameplay::RollDicePlayer3,
                                           &Gameplay::RollDicePlayer4};
  for (std::size_t k = 0; k < Dices.size() && k < kSeatCount; ++k) {
    Node* dice = Dices[k].Get();
    if (!dice || !dice->button) continue;
    auto roll = rolls[k];
    dice->button->AddListener([self = RefTo(this), roll] {
      if (Gameplay* g = self.Get()) (g->*roll)();
    });
  }
  if (!MatchIsOnline() && !Dices.empty())
    if (Node* first = Dices[0].Get(); first && first->button) first->button->interactable = true;
}

// ---------------------------------------------------------------- parts of the board

GameBoardPoint* Gameplay::Board() const {
  if (auto* b = board_.Get()) return b;
  return GameBoardPoint::Instance();
}
BoatPerfomance* Gameplay::Boat() const {
  if (auto* b = boat_.Get()) return b;
  return BoatPerfomance::Instance();
}
HelpIndicator* Gameplay::Help() const {
  if (auto* h = help_.Get()) return h;
  return HelpIndicator::instace();
}
WinKookariCollector* Gameplay::Collector() const {
  if (auto* c = collector_.Get()) return c;
  return WinKookariCollector::Instance();
}

std::vector<Node*>& Gameplay::TokensOf(Player seat) {
  switch (seat) {
    case Player::Player2: return Player2Token;
    case Player::Player3: return Player3Token;
    case Player::Player4: return Player4Token;
    case Player::Player1: break;
  }
  return Player1Token;
}

bool& Gameplay::IsPlayerWin(Player seat) {
  switch (seat) {
    case Player::Player2: return IsPlayer2Win;
    case Player::Player3: return IsPlayer3Win;
    case Player::Player4: return IsPlayer4Win;
    case Player::Player1: break;
  }
  return IsPlayer1Win;
}

bool Gameplay::IsPlayerAsBoat(Player seat) const {
  switch (seat) {
    case Player::Player1: return IsPlayer1AsBoat;
    case Player::Player2: return IsPlayer2AsBoat;
    case Player::Player3: return IsPlayer3AsBoat;
    case Player::Player4: return IsPlayer4AsBoat;
  }
  return false;
}

std::optional<Player> Gameplay::TokenSeat(const Node& token) const { return PlayerFromTag(token.Tag()); }

// ---------------------------------------------------------------- mode set-ups

void Gameplay::HideSeat(Player seat) {
  for (Node* token : TokensOf(seat)) token->SetActive(false);
  auto k = static_cast<std::size_t>(SeatNumber(seat));
  if (k < Dices.size())
    if (Node* dice = Dices[k].Get()) dice->SetActive(false);
  // The seat's finished-token counter goes with its panels: a seat not in the match has none.
  for (const char* panel : {"Content/PlayerNamePanel/", "Content/ProfilePanel/", "Content/WinCount/"})
    if (Node* n = GetNode().Find(panel + PlayerTag(seat))) n->SetActive(false);
}

void Gameplay::StartPlayerTimer(Player seat) {
  LogWarning("the online turn clock is unavailable; no clock runs for " + PlayerTag(seat));
}

void Gameplay::ShowTurn() {
  SwitchOffAllCollider();
  SwitchOnTurnCollider(PlayerTurn);
  if (HelpIndicator* help = Help()) help->ShowHelp(PlayerTurn);
  if (SoundsManager* sounds = SoundsManager::instance()) {
    sounds->PlayTurnChangedSound();
    sounds->VibrateDevice();
  }
}

void Gameplay::CommonOpening(bool local, bool startsOnlineClock) {
  PlayerTurn = Player::Player1;
  ShowTurn();
  if (local) {
    if (Node* undo = GetNode().Find("Content/Undo")) undo->SetActive(false);
  } else if (startsOnlineClock && MatchIsOnline()) {
    StartPlayerTimer(Player::Player1);
  }
}

void Gameplay::LocalTwoPlayer() {
  IsPlayer4Win = true;
  IsPlayer2Win = true;
  HideSeat(Player::Player2);
  HideSeat(Player::Player4);
  CommonOpening(true, false);
}

void Gameplay::LocalThreePlayer() {
  IsPlayer4Win = true;
  HideSeat(Player::Player4);
  CommonOpening(true, false);
}

void Gameplay::LocalFourPlayer() { CommonOpening(true, false); }

void Gameplay::AndroidTwoPlayer() {
  IsPlayer4Win = true;
  IsPlayer2Win = true;
  IsPlayingAsBoat = true;
  IsPlayer3AsBoat = true;
  HideSeat(Player::Player2);
  HideSeat(Player::Player4);
  CommonOpening(false, true);
}

void Gameplay::AndroidThreePlayer() {
  IsPlayer4Win = true;
  IsPlayingAsBoat = true;
  IsPlayer2AsBoat = true;
  IsPlayer3AsBoat = true;
  HideSeat(Player::Player4);
  CommonOpening(false, false);
}

void Gameplay::AndroidFourPlayer() {
  IsPlayer2AsBoat = true;
  IsPlayingAsBoat = true;
  IsPlayer3AsBoat = true;
  IsPlayer4AsBoat = true;
  CommonOpening(false, true);
}

// ---------------------------------------------------------------- tap areas and buttons

void Gameplay::SwitchOffAllCollider() {
  for (int k = 0; k < kSeatCount; ++k)
    for (Node* token : TokensOf(static_cast<Player>(k)))
      if (token->tapArea) token->tapArea->enabled = false;
}

void Gameplay::SwitchOnTurnCollider(Player Turn) {
  if (!IsSeat(Turn)) return;
  if (Turn != Player::Player1 && IsPlayerAsBoat(Turn)) return;
  for (Node* token : TokensOf(Turn))
    if (token->tapArea) token->tapArea->enabled = true;
}

void Gameplay::GiveButtonEnable() {
  // A decided match hands out no more rolls: the results cover the board, and a roll for a
  // seat left over would only play on hidden tokens.
  if (IsGameOver) return;
  if (PlayerTurn != Player::Player1 && IsPlayingAsBoat) return;
  auto k = static_cast<std::size_t>(SeatNumber(PlayerTurn));
  if (k >= Dices.size()) return;
  if (Node* dice = Dices[k].Get(); dice && dice->button) dice->button->interactable = true;
}

void Gameplay::SetMode(MatchMode* mode, std::weak_ptr<Component> alive) {
  mode_ = mode;
  modeAlive_ = std::move(alive);
}

void Gameplay::PlaceKookari(Node* Token, int Index) {
  if (!Token) return;
  auto seat = TokenSeat(*Token);
  GameBoardPoint* board = Board();
  if (!seat || !board) return;
  int old = KookariIndex(Token);
  if (old >= 1 && old <= 40) ReAdjustKookari(Token, old);
  SetKookariIndex(Token, Index);
  GetWorld().Tweens().CancelAll(*Token);
  Vec3 at;
  if (board->PositionOf(*seat, TokenNumber(Token->Name()), Index, at)) Token->anchoredPosition = at;
  if (Index >= 1 && Index <= 40) AdjustKookari(Token, Index);
}

}  // namespace pondra
