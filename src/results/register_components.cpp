#include "results/register_components.h"

#include "platform/core/template_library.h"
#include "results/confetti_fall.h"
#include "results/win_kookari_collector.h"
#include "results/winning_screen.h"

namespace pondra {

void RegisterResultsComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<WinKookariCollector>("WinKookariCollector");
  registry.Register<WinningScreen>("WinningScreen");
  registry.Register<ConfettiFall>("ConfettiFall");
}

}  // namespace pondra
