#include "online/online_game_play.h"

#include <algorithm>

#include "match/board_parts.h"
#include "match/get_current_index.h"
#include "match/match_context.h"
#include "online/online_timer.h"
#include "online/seating.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

StartOnlineGame* OnlineGamePlay::Turns() const {
  if (auto* t = GetNode().GetComponent<StartOnlineGame>()) return t;
  return StartOnlineGame::Instance();
}

OnlineTimer* OnlineGamePlay::Clock() const {
  if (auto* t = GetNode().GetComponent<OnlineTimer>()) return t;
  return OnlineTimer::Instance();
}

bool OnlineGamePlay::TurnEndedHere() const {
  StartOnlineGame* turns = Turns();
  return turns && turns->turnManager && turns->turnManager->IsFinishedByMe();
}

void OnlineGamePlay::StartPlayerTimer(Player seat) {
  if (OnlineTimer* clock = Clock()) clock->StartPlayerTimer(seat);
}

void OnlineGamePlay::Awake() {
  MatchEngine::Awake();
  ClassInstance<OnlineGamePlay>::ReplaceAsInstance();  // the newest online board is the live one
}

void OnlineGamePlay::Start() {
  ClassInstance<OnlineGamePlay>::RegisterAsInstance();
  GetWorld().Platform().KeepScreenAwake(true);
  // The rules' start wires the back button and the four die buttons (a press comes to RollDice)
  // and, online, makes no die interactable: the own one becomes so when the own turn begins. An
  // online board is never paused while a window covers it: the room's clock runs on.
  MatchEngine::Start();
}

bool& OnlineGamePlay::GlobalPlayer(int number) {
  switch (number) {
    case 2: return GlobalPlayer2;
    case 3: return GlobalPlayer3;
    case 4: return GlobalPlayer4;
    default: return GlobalPlayer1;
  }
}

void OnlineGamePlay::SetDiceInteractable(int entry, bool on) {
  OnlineGamePlay* g = this;
  if (entry < 0 || static_cast<std::size_t>(entry) >= g->Dices.size()) return;
  if (Node* dice = g->Dices[static_cast<std::size_t>(entry)].Get(); dice && dice->button) dice->button->interactable = on;
}

DiceBooster* OnlineGamePlay::Booster() const {
  if (Node* undo = GetNode().Find("Content/Undo"))
    if (auto* booster = undo->GetComponent<DiceBooster>()) return booster;
  return LivePart<DiceBooster>();
}

void OnlineGamePlay::SetBoosterButton(bool on) {
  DiceBooster* booster = Booster();
  if (!booster) return;
  if (on)
    booster->SetONResetDice();  // only while uses remain
  else
    booster->SetOFFResetDice();
}

bool* OnlineGamePlay::PlayerLeftFlag(int number) {
  switch (number) {
    case 1: return &IsPlayer1Left;
    case 2: return &IsPlayer2Left;
    case 3: return &IsPlayer3Left;
    case 4: return &IsPlayer4Left;
    default: return nullptr;
  }
}

void OnlineGamePlay::OpponentsLeft() {
  if (IsGameOver) return;  // decided already: a late departure changes nothing
  if (FinishLine* results = Collector()) results->OpponentLeftRoom();
}

// ---------------------------------------------------------------- set-up

void OnlineGamePlay::OnlineTwoPlayer() {
  OnlineGamePlay* g = this;
  StartLog("OnlineTwoPlayer");
  g->IsPlayer2Win = true;
  g->IsPlayer4Win = true;
  g->HideSeat(Player::Player2);
  g->HideSeat(Player::Player4);
}

void OnlineGamePlay::OnlineFourPlayer() { StartLog("OnlineFourPlayer"); }

void OnlineGamePlay::StartLog(const std::string& mode) {
  Log = MatchLog{};
  Log.mode = mode;
  Log.online = true;
  Log.seed = GetWorld().Seed();
}

void OnlineGamePlay::SetPawnSelect(int PawnNum) {
  PawnNumber = PawnNum;
  LogInfo("PawnNumber " + std::to_string(PawnNum));
  static const float kTurn[] = {0, 270, 180, 90};
  if (PawnNum >= 1 && PawnNum <= 4)
    if (Node* picture = GetNode().Find("Board/BoardImage")) picture->rotationZ += kTurn[PawnNum - 1];
  OnlineGamePlay* g = this;
  if (KookariList.size() < 4) return;
  for (int k = 0; k < kSeatCount; ++k) {
    const int colour = ((PawnNum - 1 + k) % 4 + 4) % 4;
    for (Node* token : g->TokensOf(static_cast<Player>(k))) {
      if (!token->image) token->image.emplace();
      token->image->picture = KookariList[static_cast<std::size_t>(colour)] + "_" + std::to_string(TokenNumber(token->Name()));
    }
  }
}

// ---------------------------------------------------------------- rolls

void OnlineGamePlay::RollDice(Player seat) {
  if (seat == Player::Player1) PressDiceButton();
}

void OnlineGamePlay::PressDiceButton() {
  OnlineGamePlay* g = this;
  StartOnlineGame* turns = Turns();
  if (!turns || g->IsGameOver) return;
  if (g->PlayerTurn != Player::Player1 || RollInProgress()) return;  // not this phone's roll now
  if (!turns->AcceptsOwnRoll()) return;                              // the roll would be dropped: the die is not tappable
  int v = 0;
  if (DiceBooster* booster = Booster()) v = booster->TakeBoostedValue();
  if (v == 0) v = DrawUnboostedRoll();
  SetBoosterButton(false);
  turns->MakeTurn(v);  // event 1: every phone shows this value, boosted or drawn
}

int OnlineGamePlay::DrawUnboostedRoll() {
  int v = GetWorld().Random().Range(1, 7);
  ++TurnCount;
  CheckingHighDice.push_back(v);
  if (TurnCount == 4 && std::find(CheckingHighDice.begin(), CheckingHighDice.end(), 6) == CheckingHighDice.end()) {
    CheckingHighDice.clear();
    v = 6;  // the fourth unboosted roll of a match shows a six when none of the first four did
  }
  return v;
}

void OnlineGamePlay::OfferMoves(Player seat) {
  // This phone's own roll: one candidate moves after 0.5 s, several wait for a tap.
  if (seat == Player::Player1) return MatchEngine::OfferMoves(seat);
  // Another phone's roll: its choice comes as a turn message; a single candidate moves at once,
  // with no delay and no hints.
  if (MovableKookari.size() == 1) {
    Node* only = MovableKookari.front();
    IsKookariMovable(only->Name(), KookariIndex(only), false);
  }
}

void OnlineGamePlay::TapKookari(const std::string& name, int Index) {
  StartOnlineGame* turns = Turns();
  if (!turns || PlayerTurn != Player::Player1) return;  // only the own seat's tokens are this phone's to choose
  turns->MoveToken(name, Index);                        // the move is made when the event is handled, here at once
}

// ---------------------------------------------------------------- turn passing

void OnlineGamePlay::HaveToTurnChange() {
  if (IsDice1IsMoved) ResetAllElement();  // the room passes the turn, not this phone
}

void OnlineGamePlay::SkipThosePlayerWhoWin() {
  OnlineGamePlay* g = this;
  if (TurnEndedHere()) {
    // The clock ended this turn while a move still walked: the move completes on the board and
    // gives no further roll.
    if (OnlineTimer* clock = Clock()) clock->StopTimer(g->PlayerTurn);
    return;
  }
  Player seat = g->PlayerTurn;
  for (int i = 0; i < kSeatCount && g->IsPlayerWin(seat); ++i) seat = NextSeat(seat);
  if (!g->IsPlayerWin(seat)) g->PlayerTurn = seat;
  g->SwitchOffAllCollider();
  if (g->PlayerTurn == Player::Player1) g->SwitchOnTurnCollider(Player::Player1);
  if (g->NoTurnChange) {
    GiveButtonEnable();  // the same seat rolls again under the same turn number
    StartPlayerTimer(g->PlayerTurn);
  } else {
    if (OnlineTimer* clock = Clock()) clock->StopTimer(g->PlayerTurn);
    if (StartOnlineGame* turns = Turns()) turns->FinishTurn();
  }
}

bool OnlineGamePlay::OwnRollWouldPlay() const {
  StartOnlineGame* turns = Turns();
  return !IsGameOver && PlayerTurn == Player::Player1 && turns && turns->AcceptsOwnRoll();
}

void OnlineGamePlay::GiveButtonEnable() {
  if (!OwnRollWouldPlay()) return;
  SetBoosterButton(true);
  SetDiceInteractable(0, true);
}

void OnlineGamePlay::ForcefullyTurnChanged() { TimeOutTurn(); }

void OnlineGamePlay::ControlGoneFromUser() {
  OnlineGamePlay* g = this;
  g->SwitchOffAllCollider();
  SetDiceInteractable(0, false);
}

void OnlineGamePlay::SetTurnByMasterClientTwo(int Turn, int LocalID) {
  OnlineGamePlay* g = this;
  SetDiceInteractable(0, false);
  SetDiceInteractable(3, false);
  const TwoPlayerTurn owner = TwoPlayerTurnOwner(Turn, LocalID, IsPlayer1Left, IsPlayer3Left);
  if (owner.ownerLeft)
    LogInfo("End Game Here");
  else if (owner.seat)
    g->PlayerTurn = *owner.seat;
  CommonTurnStart();
}

void OnlineGamePlay::SetTurnByMasterClientFour(int /*Turn*/, int LocalID) {
  OnlineGamePlay* g = this;
  for (int k = 0; k < kSeatCount; ++k) SetDiceInteractable(k, false);
  GlobalPlayer1 = GlobalPlayer2 = GlobalPlayer3 = GlobalPlayer4 = false;
  int owner = 1;
  if (PreviousTurnIndex == 0) {
    PreviousTurnIndex = 1;
    // Number 1 away when the match starts (it quit while the room filled): its seat is skipped
    // from the first turn on, as from every later one.
    if (IsPlayer1Left) owner = GetCurrentTurn();
  } else {
    owner = GetCurrentTurn();
  }
  GlobalPlayer(owner) = true;
  g->PlayerTurn = SeatOfNumber(owner, LocalID);
  CommonTurnStart();
}

int OnlineGamePlay::GetCurrentTurn() {
  PreviousTurnIndex = NextTurnIndex;
  int n = (PreviousTurnIndex == 4 ? 0 : PreviousTurnIndex) + 1;
  if (n == 1 && IsPlayer1Left) n = 2;
  if (n == 2 && IsPlayer2Left) n = 3;
  if (n == 3 && IsPlayer3Left) n = 4;
  if (n == 4 && IsPlayer4Left) n = 1;
  NextTurnIndex = n;
  return n;
}

void OnlineGamePlay::OpenTurnInput() {
  if (OwnRollWouldPlay()) {
    SetBoosterButton(true);
    SetDiceInteractable(0, true);
    SwitchOnTurnCollider(Player::Player1);
  } else {
    SetBoosterButton(false);
  }
}

void OnlineGamePlay::CommonTurnStart() {
  ShowTurn(true);  // the room's turns go on after this phone's match is decided, and sound
  if (Node* undo = GetNode().Find("Content/Undo")) undo->SetActive(true);
  StartPlayerTimer(PlayerTurn);
}

}  // namespace pondra
