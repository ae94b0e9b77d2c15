#pragma once

#include <cstdint>

#include "match/match_engine.h"

namespace pondra {

// The controller of one offline match on one phone: people sharing it, or one person against
// computer seats. The rules are its MatchEngine's; it adds the six mode set-ups and the turns
// of the computer seats.
//
// Template: {"type": "Gameplay", ...the parts named by MatchEngine}.
class Gameplay : public MatchEngine, public ClassInstance<Gameplay> {
 public:
  using ClassInstance<Gameplay>::Instance;  // the live offline match (MatchEngine::Instance: any)

  // The controller of the board that `node` belongs to (else the live one).
  static Gameplay* ForNode(const Node& node);

  void Start() override;

  // ---- mode set-ups, called by the main menu right after it creates the board
  void LocalTwoPlayer();
  void LocalThreePlayer();
  void LocalFourPlayer();
  void AndroidTwoPlayer();
  void AndroidThreePlayer();
  void AndroidFourPlayer();

  // ---- the computer seats
  Routine DriveBoatTurn(Player Turn);
  Routine DriveBoatKookari();
  Routine MoveDiceKookari(std::int32_t Dice);

  bool IsPlayerAsBoat(Player seat) const override;
  bool HasComputerSeats() const override { return IsPlayingAsBoat; }

  bool IsPlayingAsBoat = false;
  bool IsPlayer1AsBoat = false, IsPlayer2AsBoat = false, IsPlayer3AsBoat = false, IsPlayer4AsBoat = false;
  RoutineHandle Runner;

 protected:
  void OnRollHasMove(Player seat) override;
  void OnTurnReset() override;
  void OnSeatChosen() override;

 private:
  void CommonOpening(bool local, bool startsOnlineClock);
};

}  // namespace pondra
