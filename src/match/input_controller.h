#pragma once

#include "platform/core/component.h"
#include "platform/core/input_state.h"
#include "platform/core/world.h"

namespace pondra {

// The persistent input gate: switches the UI event dispatcher off for a while and back on.
class InputController : public Component, public ClassInstance<InputController> {
 public:
  static InputController* instace() { return Instance(); }

  void Awake() override;
  void Start() override;
  void EnableInput();
  void DisableInput(double delay);

  InputState* input = nullptr;  // the UI event dispatcher, taken when the gate starts
};

}  // namespace pondra
