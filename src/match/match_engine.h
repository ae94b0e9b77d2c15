#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/match_log.h"
#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/world.h"

namespace pondra {

class ComputerPlayer;
class FinishLine;
class GameBoardPoint;
class MatchContext;
class TurnHints;

// The rules of a match on one board window, shared by the match controllers (the offline
// `Gameplay`, and a controller of online matches): the seats, their tokens and dice buttons, the
// seat to move and the state of the current roll; the roll and the movable tokens, square-by-
// square movement, capture, extra rolls, the passing of the turn and the stacking of tokens on
// one square. One turn is one roll and at most one token move; a six, a capture or a token
// brought home gives the same seat another roll.
//
// What a controller does differently it does in the protected hooks below; what the match
// needs from the game around it comes through its MatchContext.
//
// The board template names the parts it uses (node paths from the board's root):
//   {"Dices": [4 buttons], "Player1Token": [4 tokens] ... "Player4Token",
//    "PlayerDice": [8 images, seat k at entry 2k; "" for the unused odd entries],
//    "DiceAnimSprites": [picture names], "DiceSprites": [6 picture names], "BackButton": path}
class MatchEngine : public Component, public ClassInstance<MatchEngine> {
 public:
  // The match of the board that `node` belongs to, offline or online (else the live one).
  static MatchEngine* ForNode(const Node& node);

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  // The context this board was given (see MatchContext); null: the default one.
  void SetContext(MatchContext* context) { context_ = context; }
  MatchContext& Context() const;
  // Whether this match is online: a fact of the match, which its context gives it.
  bool IsOnline() const;

  // ---- tap areas and dice buttons per turn
  void SwitchOffAllCollider();
  virtual void SwitchOnTurnCollider(Player Turn);
  virtual void GiveButtonEnable();

  // ---- the roll and the movable tokens
  void RollDicePlayer1();
  void RollDicePlayer2();
  void RollDicePlayer3();
  void RollDicePlayer4();
  // The roll `value` (1 to 6) of `seat`, the seat to move, played on this board, however it was
  // drawn (here, by a computer seat, or on another phone): logged, shown, its movable tokens
  // offered (OfferMoves); a roll without a move passes the turn.
  void ApplyRoll(Player seat, int value);
  Routine PlayDiceAnim(int playerIndex, int FirstIndex);
  void NoOfKookariMovable(int DiceValue);
  bool IsPlayerHasPossibleDice(int DiceValue);
  virtual void HighLightKookari(const std::vector<Node*>& NoOfKookari);
  void NormalKookari(const std::vector<Node*>& NoOfKookari);
  virtual void IsKookariMovable(const std::string& name, int Index, bool IsDelayed);
  // A person tapped a token of the seat to move (at path index `Index`); offline it moves now.
  virtual void TapKookari(const std::string& name, int Index) { IsKookariMovable(name, Index, false); }
  int HowManyDiceMovable(int Index);
  void ResetDicesValue();

  // ---- movement, capture and turn passing
  Routine MovedKookariInDelayed(Node* Token, int Index, bool IsDelayed);
  Routine MoveKookari(Node* Token, int CurrentIndex, int DiceValue);
  void IsKillAnyKookari(Node* Kookari, int Index);
  // The other seats' tokens that a token of the named seat landing on `Index` captures.
  std::vector<Node*> Player1IsGoingToKilled(int Index);
  std::vector<Node*> Player2IsGoingToKilled(int Index);
  std::vector<Node*> Player3IsGoingToKilled(int Index);
  std::vector<Node*> Player4IsGoingToKilled(int Index);
  std::vector<Node*> IsGoingToKilled(Player seat, int Index);
  virtual void HaveToTurnChange();
  // The turn clock ran out: the roll counts as used, no further roll, the turn passes; the log
  // records the timed-out turn of the seat to move.
  void TimeOutTurn();
  void ResetAllElement();
  virtual void SkipThosePlayerWhoWin();

  // ---- stacking of several tokens on one square
  // The tokens on the square of `Token` (see ListTokensOnSameSquare): the engine's own list,
  // reused by the next query.
  std::vector<Node*>& TokensOnSameSquare(Node& Token, bool Adjust);
  void AdjustKookari(Node* Token, int Index);
  void ReAdjustKookari(Node* Token, int Index);
  void AdjustTwoCount(const std::vector<Node*>& AdjustableKookariList);
  void AdjustThreeCount(const std::vector<Node*>& AdjustableKookariList);
  void AdjustFourCount(const std::vector<Node*>& AdjustableKookariList);
  void AdjustFiveCount(const std::vector<Node*>& AdjustableKookariList);

  // ---- helpers for the other board parts
  std::vector<Node*>& TokensOf(Player seat);
  bool& IsPlayerWin(Player seat);
  // True for a seat the computer plays, and when any does (never in an online match).
  virtual bool IsPlayerAsBoat(Player /*seat*/) const { return false; }
  virtual bool HasComputerSeats() const { return false; }
  std::optional<Player> TokenSeat(const Node& token) const;  // by its tag
  // Puts a token on its square as a move would leave it (fixtures and the console).
  void PlaceKookari(Node* Token, int Index);

  Player PlayerTurn = Player::Player1;
  std::vector<Ref<Node>> Dices;
  std::vector<Node*> Player1Token, Player2Token, Player3Token, Player4Token;
  bool IsDice1IsMovable = false;
  bool IsDice1IsMoved = false;
  std::int32_t Dice1 = 0;
  std::vector<std::string> DiceAnimSprites;
  std::vector<std::string> DiceSprites;
  std::vector<Ref<Node>> PlayerDice;
  bool IsPlayer1Win = false, IsPlayer2Win = false, IsPlayer3Win = false, IsPlayer4Win = false;
  bool NoTurnChange = false;
  bool IsGameOver = false;
  Ref<Node> BackButton;
  std::vector<Node*> MovableKookari;
  // Every roll of this match with the token it moved (replays, resume, dice statistics).
  MatchLog Log;

 protected:
  // ---- hooks of the controllers
  // The dice button of `seat` was pressed (or a computer seat rolls): draws and shows the roll.
  virtual void RollDice(Player seat);
  // The movable tokens of a roll of `seat` were found: by default a single one moves after a
  // moment by itself, several wait for a tap and show hints (HighLightKookari).
  virtual void OfferMoves(Player seat);
  // After a roll that has a move, before anyone chose it.
  virtual void OnRollHasMove(Player /*seat*/) {}
  // The turn begins: who may tap now (by default the tokens of the seat to move).
  virtual void OpenTurnInput() { SwitchOnTurnCollider(PlayerTurn); }
  // The roll state was cleared for the seat to move next (ResetAllElement).
  virtual void OnTurnReset() {}
  // The seat to move was chosen, before it is shown (SkipThosePlayerWhoWin).
  virtual void OnSeatChosen() {}
  // The online turn clock of `seat`.
  virtual void StartPlayerTimer(Player seat);

  void HideSeat(Player seat);
  // The turn start of every controller: the seat to move may tap (OpenTurnInput), the arrow
  // points at it, the turn sound and the vibration. Once this board's match is decided the turn
  // is silent, unless `announceOnceDecided` (an online room plays on after this phone's result).
  void ShowTurn(bool announceOnceDecided = false);
  bool CanMove(int index, int dice) const;
  void PlayStepSound();
  GameBoardPoint* Board() const;
  ComputerPlayer* Boat() const;
  TurnHints* Help() const;
  FinishLine* Collector() const;

 private:
  // Node paths from the template, resolved in Awake.
  struct TemplatePaths {
    std::vector<std::string> dices, playerDice, tokens[kSeatCount];
    std::string backButton;
  } paths_;
  Ref<GameBoardPoint> board_;
  Ref<ComputerPlayer> boat_;
  Ref<TurnHints> help_;
  Ref<FinishLine> collector_;
  std::vector<Node*> same_square_;
  MatchContext* context_ = nullptr;
  bool wired_ = false;
};

}  // namespace pondra
