#pragma once

namespace pondra {
// Makes the results' components available to templates by their class names.
void RegisterResultsComponents();
}  // namespace pondra
