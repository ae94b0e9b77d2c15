#pragma once

namespace pondra {
// Makes the match engine's components available to templates by their class names.
void RegisterMatchComponents();
}  // namespace pondra
