#pragma once

namespace pondra {
// Makes the computer player's components available to templates by their class names.
void RegisterComputerComponents();
}  // namespace pondra
