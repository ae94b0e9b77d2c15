#include "match/gameplay.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "match/board_lookup.h"
#include "match/board_parts.h"
#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/match_context.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// A missing key or a value that is not an array gives an empty list. An entry that is not a string
// becomes an empty path instead of being dropped, so later entries keep their index.
std::vector<std::string> ReadPaths(const nlohmann::json& params, const char* key) {
  std::vector<std::string> paths;
  if (auto it = params.find(key); it != params.end() && it->is_array())
    for (auto& p : *it) paths.push_back(p.is_string() ? p.get<std::string>() : std::string());
  return paths;
}

// The component must already be owned by a shared pointer, because shared_from_this throws
// otherwise. Null gives an empty Ref.
template <class T>
Ref<T> RefTo(T* component) {
  return component ? Ref<T>(std::static_pointer_cast<T>(component->shared_from_this())) : Ref<T>();
}
}  // namespace

Gameplay* Gameplay::ForNode(const Node& node) { return BoardComponent<Gameplay>(node); }

MatchEngine* MatchEngine::ForNode(const Node& node) { return BoardComponent<MatchEngine>(node); }

void MatchEngine::Configure(const nlohmann::json& params) {
  paths_.dices = ReadPaths(params, "Dices");
  paths_.playerDice = ReadPaths(params, "PlayerDice");
  static const char* kTokenKeys[kSeatCount] = {"Player1Token", "Player2Token", "Player3Token", "Player4Token"};
  for (int k = 0; k < kSeatCount; ++k) paths_.tokens[k] = ReadPaths(params, kTokenKeys[k]);
  DiceAnimSprites = ReadPaths(params, "DiceAnimSprites");
  DiceSprites = ReadPaths(params, "DiceSprites");
  ReadSetting(params, "BackButton", paths_.backButton);
}

void MatchEngine::Awake() {
  Node& root = GetNode();
  // An empty path means the part was not configured and gives null quietly; a path that is set but
  // not found is also logged.
  auto find = [&](const std::string& path) -> Node* {
    if (path.empty()) return nullptr;
    Node* n = root.Find(path);
    if (!n) LogError("Gameplay: the board has no '" + path + "'");
    return n;
  };
  Dices.clear();
  for (auto& p : paths_.dices) {
    Node* n = find(p);
    // A dice that is not found still takes a slot as an empty Ref. Dropping it would shift every
    // later seat onto the wrong dice.
    Dices.push_back(n ? n->AsRef() : Ref<Node>());
  }
  PlayerDice.clear();
  for (auto& p : paths_.playerDice) {
    Node* n = find(p);
    PlayerDice.push_back(n ? n->AsRef() : Ref<Node>());
  }
  for (int k = 0; k < kSeatCount; ++k) {
    // Unlike the dice, a token that is not found is left out, so these lists hold no null and the
    // loops over them need no check.
    auto& list = TokensOf(static_cast<Player>(k));
    list.clear();
    for (auto& p : paths_.tokens[k])
      if (Node* n = find(p)) list.push_back(n);
  }
  if (Node* back = find(paths_.backButton)) BackButton = back->AsRef();
  board_ = RefTo(root.GetComponent<GameBoardPoint>());
  boat_ = RefTo(root.GetComponent<ComputerPlayer>());
  collector_ = RefTo(root.GetComponent<FinishLine>());
  help_ = RefTo(root.GetComponentInChildren<TurnHints>());
}

void Gameplay::Start() {
  ClassInstance<Gameplay>::RegisterAsInstance();
  // An offline board stands still while a window lies over it; an online room's clock runs on.
  if (!IsOnline()) GetWorld().SetPausedWhileCovered(GetNode(), true);
  MatchEngine::Start();
}

void MatchEngine::Start() {
  ClassInstance<MatchEngine>::RegisterAsInstance();  // the first live board of either kind
  if (wired_) return;
  wired_ = true;
  if (Node* back = BackButton.Get(); back && back->button) {
    back->button->AddListener([self = RefTo(this)] {
      if (MatchEngine* g = self.Get()) g->Context().LeaveMatch();
    });
  }
  void (MatchEngine::*rolls[kSeatCount])() = {&MatchEngine::RollDicePlayer1, &MatchEngine::RollDicePlayer2,
                                              &MatchEngine::RollDicePlayer3, &MatchEngine::RollDicePlayer4};
  for (std::size_t k = 0; k < Dices.size() && k < kSeatCount; ++k) {
    Node* dice = Dices[k].Get();
    if (!dice || !dice->button) continue;
    auto roll = rolls[k];
    dice->button->AddListener([self = RefTo(this), roll] {
      if (MatchEngine* g = self.Get()) (g->*roll)();
    });
  }
  if (!IsOnline() && !Dices.empty())
    if (Node* first = Dices[0].Get(); first && first->button) first->button->interactable = true;
}

// ---------------------------------------------------------------- parts of the board

MatchContext& MatchEngine::Context() const { return context_ ? *context_ : DefaultMatchContext(); }

bool MatchEngine::IsOnline() const { return Context().IsOnline(); }

// The part found on this board in Awake comes first; the shared instance is only the fallback. The
// result can still be null, and callers test it.
GameBoardPoint* MatchEngine::Board() const {
  if (auto* b = board_.Get()) return b;
  return GameBoardPoint::Instance();
}
ComputerPlayer* MatchEngine::Boat() const {
  if (auto* b = boat_.Get()) return b;
  return LivePart<ComputerPlayer>();
}
TurnHints* MatchEngine::Help() const {
  if (auto* h = help_.Get()) return h;
  return LivePart<TurnHints>();
}
FinishLine* MatchEngine::Collector() const {
  if (auto* c = collector_.Get()) return c;
  return LivePart<FinishLine>();
}

// Returns the list itself, which is how Awake fills it. A value outside the four seats also ends
// up with Player1's list, so SwitchOnTurnCollider and IsGoingToKilled test IsSeat first.
std::vector<Node*>& MatchEngine::TokensOf(Player seat) {
  switch (seat) {
    case Player::Player2: return Player2Token;
    case Player::Player3: return Player3Token;
    case Player::Player4: return Player4Token;
    case Player::Player1: break;
  }
  return Player1Token;
}

// Returned by reference. The flag also stands for a seat that is not in the match, since both
// kinds must be passed over when the turn moves on.
bool& MatchEngine::IsPlayerWin(Player seat) {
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

std::optional<Player> MatchEngine::TokenSeat(const Node& token) const { return PlayerFromTag(token.Tag()); }

// ---------------------------------------------------------------- mode set-ups

void MatchEngine::HideSeat(Player seat) {
  for (Node* token : TokensOf(seat)) token->SetActive(false);
  auto k = static_cast<std::size_t>(SeatNumber(seat));
  if (k < Dices.size())
    if (Node* dice = Dices[k].Get()) dice->SetActive(false);
  // The seat's finished-token counter goes with its panels: a seat not in the match has none.
  for (const char* panel : {"Content/PlayerNamePanel/", "Content/ProfilePanel/", "Content/WinCount/"})
    if (Node* n = GetNode().Find(panel + PlayerTag(seat))) n->SetActive(false);
}

void MatchEngine::StartPlayerTimer(Player seat) {
  LogWarning("the online turn clock is unavailable; no clock runs for " + PlayerTag(seat));
}

void MatchEngine::ShowTurn(bool announceOnceDecided) {
  SwitchOffAllCollider();
  OpenTurnInput();
  if (TurnHints* help = Help()) help->ShowHelp(PlayerTurn);
  // Once the match is decided the result screen speaks; a turn that will never be played
  // stays silent.
  if (IsGameOver && !announceOnceDecided) return;
  MatchContext& context = Context();
  context.PlaySound(MatchSound::TurnChanged);
  context.Vibrate();
}

void Gameplay::CommonOpening(bool local, bool startsOnlineClock) {
  int seats = 0;
  for (int k = 0; k < kSeatCount; ++k) seats += IsPlayerWin(static_cast<Player>(k)) ? 0 : 1;
  static const char* kCounts[] = {"TwoPlayer", "ThreePlayer", "FourPlayer"};
  Log.mode = std::string(local ? "Local" : "Android") + kCounts[std::clamp(seats, 2, 4) - 2];
  Log.seed = GetWorld().Seed();
  PlayerTurn = Player::Player1;
  ShowTurn();
  if (local) {
    if (Node* undo = GetNode().Find("Content/Undo")) undo->SetActive(false);
  } else if (startsOnlineClock && IsOnline()) {
    StartPlayerTimer(Player::Player1);
  }
}

// With Player2 and Player4 flagged as finished, SkipThosePlayerWhoWin passes over them and the
// turn falls only to Player1 and Player3.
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
  // This flag makes HasComputerSeats true, which keeps GiveButtonEnable from unlocking any dice
  // but Player1's. The per-seat flag below keeps that seat's tokens from being tapped.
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

void MatchEngine::SwitchOffAllCollider() {
  for (int k = 0; k < kSeatCount; ++k)
    for (Node* token : TokensOf(static_cast<Player>(k)))
      if (token->tapArea) token->tapArea->enabled = false;
}

void MatchEngine::SwitchOnTurnCollider(Player Turn) {
  if (!IsSeat(Turn)) return;
  // Player1 gets its tap areas even if its own computer flag is set; the other seats get them only
  // when a person plays them.
  if (Turn != Player::Player1 && IsPlayerAsBoat(Turn)) return;
  for (Node* token : TokensOf(Turn))
    if (token->tapArea) token->tapArea->enabled = true;
}

void MatchEngine::GiveButtonEnable() {
  // A decided match hands out no more rolls: the results cover the board, and a roll for a
  // seat left over would only play on hidden tokens.
  if (IsGameOver) return;
  if (PlayerTurn != Player::Player1 && HasComputerSeats()) return;
  auto k = static_cast<std::size_t>(SeatNumber(PlayerTurn));
  if (k >= Dices.size()) return;
  if (Node* dice = Dices[k].Get(); dice && dice->button) dice->button->interactable = true;
}

// Puts a token on an index at once, without a walk, a capture check or a change of turn. For a
// move from 5 to 9, square 5 is laid out again, the index becomes 9, the token jumps, and square 9
// is laid out with it.
void MatchEngine::PlaceKookari(Node* Token, int Index) {
  if (!Token) return;
  auto seat = TokenSeat(*Token);
  GameBoardPoint* board = Board();
  if (!seat || !board) return;
  int old = KookariIndex(Token);
  // Done while the token still carries its old index, before it counts as standing on the new
  // square.
  if (GameBoardPoint::IsOnTrack(old)) ReAdjustKookari(Token, old);
  SetKookariIndex(Token, Index);
  // A tween still running would go on moving the token away from the position set below.
  GetWorld().Tweens().CancelAll(*Token);
  Vec3 at;
  if (board->PositionOf(*seat, TokenNumber(Token->Name()), Index, at)) Token->anchoredPosition = at;
  if (GameBoardPoint::IsOnTrack(Index)) AdjustKookari(Token, Index);
}

}  // namespace pondra
