#pragma once
// The online match on one phone: a controller on the rules of every match (MatchEngine: the same
// board, roll, movability, movement, capture, stacking and finishing, shared, not copied) with
// the online differences in the rules' hooks: only seat 1 is a person at this phone, every roll and choice
// of a person travels as a turn message and is applied on every phone alike, other seats'
// single candidates move at once, and the turn passes when the room agrees it is over.
//
// Template: {"type": "OnlineGamePlay", ...the parts named by MatchEngine}.
#include <string>
#include <vector>

#include "match/match_engine.h"

namespace pondra {

class DiceBooster;
class OnlineTimer;
struct BoardSnapshot;
class StartOnlineGame;

class OnlineGamePlay : public MatchEngine, public ClassInstance<OnlineGamePlay> {
 public:
  using ClassInstance<OnlineGamePlay>::Instance;

  void Awake() override;
  void Start() override;

  // ---- board set-up (called by the main menu right after it builds an online board)
  void OnlineTwoPlayer();
  void OnlineFourPlayer();
  void SetPawnSelect(int PawnNum);

  // ---- rolls
  void PressDiceButton();

  // ---- turns
  void SetTurnByMasterClientTwo(int Turn, int LocalID);
  void SetTurnByMasterClientFour(int Turn, int LocalID);
  int GetCurrentTurn();
  void GiveButtonEnable() override;
  void HaveToTurnChange() override;
  void SkipThosePlayerWhoWin() override;
  void TapKookari(const std::string& name, int Index) override;
  void ForcefullyTurnChanged();                 // the turn clock ran out
  void ControlGoneFromUser();                   // the last seconds of the own turn
  void StartPlayerTimer(Player seat) override;  // the board's turn clock, from 15 s
  // Opens the player-information window of seat `Index` (1 to 4): the panels' buttons.
  void PlayerInformationDialogue(int Index);

  // ---- departures
  // The departure flag of room-wide number 1 to 4 (two-player rooms: 1 is actor 1, 3 the other
  // actor); nullptr for other numbers.
  bool* PlayerLeftFlag(int number);
  // Every opponent has left the room: the player on this phone wins (once).
  void OpponentsLeft();
  // Coming back to a running four-player match: the board the others show (rejoin.cpp).
  void RestoreBoard(const BoardSnapshot& board, int LocalID);

  // A roll is being played on this board (rolled, not yet moved and reset).
  bool RollInProgress() const { return Dice1 != 0 || IsDice1IsMovable || IsDice1IsMoved; }
  // The rules this controller plays by (itself: for the callers that want the rule side).
  MatchEngine* Rules() { return this; }

  int PawnNumber = 0;
  bool GlobalPlayer1 = false, GlobalPlayer2 = false, GlobalPlayer3 = false, GlobalPlayer4 = false;
  int PreviousTurnIndex = 0;
  int NextTurnIndex = 1;
  bool IsPlayer1Left = false, IsPlayer2Left = false, IsPlayer3Left = false, IsPlayer4Left = false;
  int TurnCount = 0;
  std::vector<int> CheckingHighDice;
  std::vector<std::string> KookariList = {"token_red", "token_yellow", "token_blue", "token_green"};
  Ref<Node> PlayerInformation;  // the player-information window last opened from a panel

 protected:
  // A die button: only the own seat's is ever interactable, and its press is the person's roll.
  void RollDice(Player seat) override;
  void OfferMoves(Player seat) override;
  void OpenTurnInput() override;

 private:
  void CommonTurnStart();
  void StartLog(const std::string& mode);  // the match log of an online room of this size
  void SetDiceInteractable(int entry, bool on);
  void SetBoosterButton(bool on);
  DiceBooster* Booster() const;  // the board's dice booster, if it has one
  // A drawn roll of the own seat, counted towards the six that the fourth one forces.
  int DrawUnboostedRoll();
  StartOnlineGame* Turns() const;
  OnlineTimer* Clock() const;
  bool TurnEndedHere() const;  // this phone has sent its event 3 of the room's turn
  // The own seat is to roll and the room would take its roll: only then are the die and the
  // booster switched on.
  bool OwnRollWouldPlay() const;
  bool& GlobalPlayer(int number);
};

}  // namespace pondra
