#pragma once

#include <string>

#include "match/player.h"

namespace pondra {

// The sounds a match plays; the front end picks the clips.
enum class MatchSound { DiceThrow, Step, ReachDestination, Kill, TurnChanged };

// What a match needs from the game around it: whether it is an online match, its sounds and
// the vibration, the seat names, and what the board's back button does. The front end gives
// each board it opens its context; a board made elsewhere (the console, a test) uses the one
// installed with SetDefaultMatchContext, else a silent offline one. The match keeps no state
// here, so one context serves every board.
class MatchEngine;
class Node;

class MatchContext {
 public:
  virtual ~MatchContext() = default;
  virtual bool IsOnline() const = 0;
  virtual void PlaySound(MatchSound sound) = 0;
  virtual void Vibrate() = 0;
  // The name the menu gave the seat ("" when there is none).
  virtual std::string SeatName(Player seat) const = 0;
  // The board's back button: close the board and go back to the menu.
  virtual void LeaveMatch() = 0;
  // A roll has been played out (moved or not) and the next roll waits: the board stands between
  // two rolls, as a saved match keeps it.
  virtual void OnMoveCompleted(MatchEngine& /*match*/) {}

  // Windows a board opens over itself (the dice booster's): made from the template at
  // `templatePath`, named `name`, placed under `parent` keeping the template's local layout and
  // put on the window stack. Null when it cannot open now (one of that name is open already, a
  // window is being opened, or there is no window stack).
  virtual Node* OpenBoardWindow(const std::string& templatePath, const std::string& name, Node* parent);
  // What every close button of such a window does: the window stack's back behaviour.
  virtual void CloseButton();
  // The top window leaves the stack and is destroyed, when it is named `name`.
  virtual void CloseTopWindowNamed(const std::string& name);
};

// The context of boards that were given none; `context` must outlive them (nullptr: the silent one).
void SetDefaultMatchContext(MatchContext* context);
MatchContext& DefaultMatchContext();

}  // namespace pondra
