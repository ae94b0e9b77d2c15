/*
 * Switches UI input off and back on after a delay; a repeated DisableInput cancels the pending
 * switch-on, so the latest delay counts.
 */
#include "match/input_controller.h"

namespace pondra {

void InputController::Awake() {
  if (RegisterAsInstance()) GetWorld().DontDestroyOnLoad(&GetNode());
}

void InputController::Start() { input = &GetWorld().Input(); }

void InputController::EnableInput() {
  if (!input) input = &GetWorld().Input();
  input->SetUiEnabled(true);
}

void InputController::DisableInput(double delay) {
  if (!input) input = &GetWorld().Input();
  input->SetUiEnabled(false);
  CancelInvoke("EnableInput");
  Invoke("EnableInput", delay, [this] { EnableInput(); });
}

}  // namespace pondra
