/*
 * Adds BoatPerfomance to the global component registry, keyed by its own class name.
 */
#include "computer/register_components.h"

#include "computer/boat_perfomance.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterComputerComponents() { ComponentRegistry::Global().Register<BoatPerfomance>("BoatPerfomance"); }

}  // namespace pondra
