#include "frontend/register_components.h"

#include "frontend/main_screen.h"
#include "frontend/sounds_manager.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterFrontendComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<SoundsManager>("SoundsManager");
  registry.Register<MainScreen>("MainScreen");
}

}  // namespace pondra
