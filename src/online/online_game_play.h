#pragma once
// The online match on one phone: the offline rules of Gameplay (its board, roll state and rule
// operations, shared, not copied) with the online differences: only seat 1 is a person at this
// phone, every roll and choice of a person travels as a turn message and is applied on every
// phone alike, other seats' single candidates move at once, and the turn passes when the room
// agrees it is over.
#include <cstdint>
#include <vector>

#include "match/match_mode.h"
#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class Gameplay;
class StartOnlineGame;

class OnlineGamePlay : public Component, public ClassInstance<OnlineGamePlay>, public MatchMode {
 public:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // ---- board set-up (called by the main menu right after it builds an online board)
  void LocalTwoPlayer();
  void LocalFourPlayer();
  void SetPawnSelect(int PawnNum);

  // ---- rolls
  void PressDiceButton();
  void RollDicePlayer1(int Dice);
  void RollDicePlayer2(int Dice);
  void RollDicePlayer3(int Dice);
  void RollDicePlayer4(int Dice);
  void RollDiceOfSeat(Player seat, int Dice);

  // ---- turns
  void SetTurnByMasterClientTwo(int Turn, int LocalID);
  void SetTurnByMasterClientFour(int Turn, int LocalID);
  int GetCurrentTurn();
  void GiveButtonEnable();
  void ForcefullyTurnChanged();  // the turn clock ran out
  void ControlGoneFromUser();    // the last seconds of the own turn

  // ---- MatchMode
  void PressDice(Player seat) override;
  void TapToken(Node& token, int index) override;
  void HaveToTurnChange() override;
  void SkipThosePlayerWhoWin() override;

  // A roll is being played on this board (rolled, not yet moved and reset).
  bool RollInProgress() const;
  // The rule holder this controller plays through.
  Gameplay* Rules() const;

  int PawnNumber = 0;
  bool GlobalPlayer1 = false, GlobalPlayer2 = false, GlobalPlayer3 = false, GlobalPlayer4 = false;
  int PreviousTurnIndex = 0;
  int NextTurnIndex = 1;
  bool IsPlayer1Left = false, IsPlayer2Left = false, IsPlayer3Left = false, IsPlayer4Left = false;
  int TurnCount = 0;
  std::vector<int> CheckingHighDice;
  std::vector<std::string> KookariList = {"token_red", "token_yellow", "token_blue", "token_green"};

 private:
  void CommonTurnStart();
  void SetDiceInteractable(int entry, bool on);
  void SetBoosterButton(bool on);
  StartOnlineGame* Turns() const;
  bool& GlobalPlayer(int number);

  Ref<Gameplay> rules_;
};

}  // namespace pondra
