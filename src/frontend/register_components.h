#pragma once

namespace pondra {
// Makes the front end's components available to templates by their class names.
void RegisterFrontendComponents();
}  // namespace pondra
