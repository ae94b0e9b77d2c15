#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/match_mode.h"
#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/world.h"

namespace pondra {

class BoatPerfomance;
class GameBoardPoint;
class HelpIndicator;
class WinKookariCollector;

// The controller of one offline match on one phone: people sharing it, or one person against
// computer seats. It holds the seats, their tokens and dice buttons, the seat to move and the
// state of the current roll. One turn is one roll and at most one token move; a six, a capture
// or a token brought home gives the same seat another roll.
//
// The board template names the parts it uses (node paths from the board's root):
//   {"type": "Gameplay", "Dices": [4 buttons], "Player1Token": [4 tokens] ... "Player4Token",
//    "PlayerDice": [8 images, seat k at entry 2k; "" for the unused odd entries],
//    "DiceAnimSprites": [picture names], "DiceSprites": [6 picture names], "BackButton": path}
class Gameplay : public Component, public ClassInstance<Gameplay> {
 public:
  // The controller of the board that `node` belongs to (else the live one).
  static Gameplay* ForNode(const Node& node);

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  // ---- mode set-ups, called by the main menu right after it creates the board
  void LocalTwoPlayer();
  void LocalThreePlayer();
  void LocalFourPlayer();
  void AndroidTwoPlayer();
  void AndroidThreePlayer();
  void AndroidFourPlayer();

  // ---- tap areas and dice buttons per turn
  void SwitchOffAllCollider();
  void SwitchOnTurnCollider(Player Turn);
  void GiveButtonEnable();

  // ---- the roll and the movable tokens
  void RollDicePlayer1();
  void RollDicePlayer2();
  void RollDicePlayer3();
  void RollDicePlayer4();
  Routine PlayDiceAnim(int playerIndex, int FirstIndex);
  void NoOfKookariMovable(int DiceValue);
  bool IsPlayerHasPossibleDice(int DiceValue);
  void HighLightKookari(const std::vector<Node*>& NoOfKookari);
  void NormalKookari(const std::vector<Node*>& NoOfKookari);
  void IsKookariMovable(const std::string& name, int Index, bool IsDelayed);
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
  void HaveToTurnChange();
  void ResetAllElement();
  void SkipThosePlayerWhoWin();

  // ---- stacking of several tokens on one square
  void AdjustKookari(Node* Token, int Index);
  void ReAdjustKookari(Node* Token, int Index);
  void AdjustTwoCount(const std::vector<Node*>& AdjustableKookariList);
  void AdjustThreeCount(const std::vector<Node*>& AdjustableKookariList);
  void AdjustFourCount(const std::vector<Node*>& AdjustableKookariList);
  void AdjustFiveCount(const std::vector<Node*>& AdjustableKookariList);

  // ---- the computer seats
  Routine DriveBoatTurn(Player Turn);
  Routine DriveBoatKookari();
  Routine MoveDiceKookari(std::int32_t Dice);

  // ---- helpers for the other board parts
  std::vector<Node*>& TokensOf(Player seat);
  bool& IsPlayerWin(Player seat);
  bool IsPlayerAsBoat(Player seat) const;
  std::optional<Player> TokenSeat(const Node& token) const;  // by its tag
  // Puts a token on its square as a move would leave it (fixtures and the console).
  void PlaceKookari(Node* Token, int Index);
  // Hides a seat that is not in the match: its tokens, its die and its panels.
  void HideSeat(Player seat);

  // ---- another controller playing by these rules (the online one); null offline
  void SetMode(MatchMode* mode, std::weak_ptr<Component> alive);
  MatchMode* Mode() const { return modeAlive_.expired() ? nullptr : mode_; }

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
  bool IsPlayingAsBoat = false;
  bool IsPlayer1AsBoat = false, IsPlayer2AsBoat = false, IsPlayer3AsBoat = false, IsPlayer4AsBoat = false;
  bool NoTurnChange = false;
  bool IsGameOver = false;
  Ref<Node> BackButton;
  RoutineHandle Runner;
  std::vector<Node*> MovableKookari;

 private:
  void RollDice(Player seat);
  void CommonOpening(bool local, bool startsOnlineClock);
  // The seat to move may tap, the arrow points at it, the turn sound and the vibration.
  void ShowTurn();
  void StartPlayerTimer(Player seat);
  bool CanMove(int index, int dice) const;
  void PlayStepSound();
  GameBoardPoint* Board() const;
  BoatPerfomance* Boat() const;
  HelpIndicator* Help() const;
  WinKookariCollector* Collector() const;

  // Node paths from the template, resolved in Awake.
  struct TemplatePaths {
    std::vector<std::string> dices, playerDice, tokens[kSeatCount];
    std::string backButton;
  } paths_;
  Ref<GameBoardPoint> board_;
  Ref<BoatPerfomance> boat_;
  Ref<HelpIndicator> help_;
  Ref<WinKookariCollector> collector_;
  bool wired_ = false;
  MatchMode* mode_ = nullptr;
  std::weak_ptr<Component> modeAlive_;
};

// True when the main menu says the running match is online (false when there is no menu).
bool MatchIsOnline();

}  // namespace pondra
