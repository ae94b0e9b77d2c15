#pragma once

namespace pondra {
// Makes the board aids' components (token taps, turn arrow and hints) available to templates.
void RegisterBoardUiComponents();
}  // namespace pondra
