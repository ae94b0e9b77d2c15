#include "results/register_components.h"

#include "platform/core/template_library.h"
#include "results/win_kookari_collector.h"

namespace pondra {

void RegisterResultsComponents() { ComponentRegistry::Global().Register<WinKookariCollector>("WinKookariCollector"); }

}  // namespace pondra
