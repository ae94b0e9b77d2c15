#pragma once

#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

class MatchEngine;
class Node;

// Makes the seat to move unmistakable: a glowing ring in its colour round its avatar, its name
// plate tinted, its die larger than the others and pulsing while it waits for the roll (a computer seat's too), the other
// dice drawn dimmer, and a prompt while a person on this device is to roll. A die that has just
// settled on its face gives a small bounce; each die keeps showing its last face. A computer
// seat shows the computer's picture.
//
// Template: {"type": "TurnLook"} on the board window's root; it reads the board's MatchEngine.
class TurnLook : public Component {
 public:
  static constexpr double kBounceSeconds = 0.25;
  // The die of the seat to play is drawn this much larger than the others, and pulses up to
  // kPulse more while it waits for the roll: the most prominent control on the board. At its
  // largest (the pulse, or the bounce as a roll lands) it is kLargestTurnDie times its size.
  static constexpr float kTurnDie = 1.3f;
  static constexpr float kPulse = 0.06f;
  static constexpr float kLargestTurnDie = kTurnDie * 1.08f;

  void Start() override;
  void Update() override;

 private:
  struct Seat {
    Ref<Node> glow, plate, die, face;
    std::string shownFace;
    double settledAt = -1;
  };
  void ShowSeat(int k, bool toMove, bool waiting, double now);
  void ShowPrompt(bool show, const std::string& text);

  std::array<Seat, 4> seats_;
  Ref<Node> prompt_;
  MatchEngine* engine_ = nullptr;
};

}  // namespace pondra
