#include "match/register_components.h"

#include "match/input_controller.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterMatchComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<InputController>("InputController");
}

}  // namespace pondra
