#pragma once

namespace pondra {
// Makes the extras' components (adverts, lucky wheel, sharing, more apps, notice line) available
// to templates by their class names.
void RegisterExtrasComponents();
}  // namespace pondra
