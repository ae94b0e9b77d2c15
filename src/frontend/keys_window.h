#pragma once

#include "platform/core/component.h"

namespace pondra {

// The "Keys" window (template "MainMenu/Keys"): the keyboard controls, over whatever shows.
// The back key and its Close button close it like any window.
void OpenKeysWindow();
// F1 or ?: opens the keys window, or closes it when it is the top window.
void ToggleKeysWindow();

// On the window stack's object (persistent): F1, and ? while no input field takes the typing,
// toggle the keys window in the main scene.
//
// Template: {"type": "KeysWindow"}.
class KeysWindow : public Component {
 public:
  void Update() override;
};

}  // namespace pondra
