#pragma once

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

// The dice booster's control on the board ("Content/Undo"). The booster exists only in online
// matches, so on a board that is not running one the control hides itself instead of showing a
// button that does nothing.
class ResetDiceController : public Component, public ClassInstance<ResetDiceController> {
 public:
  void Start() override;
};

}  // namespace pondra
