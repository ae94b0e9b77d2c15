#include "extras/register_components.h"

#include "extras/ad_manager.h"
#include "extras/house_ad_client.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterExtrasComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<HouseAdClient>("HouseAdClient");
  registry.Register<AdManager>("AdManager");
}

}  // namespace pondra
