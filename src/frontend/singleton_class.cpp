#include "frontend/singleton_class.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

void SingletonClass::Configure(const nlohmann::json& params) {
  ReadSetting(params, "soundManagerInstance", soundManagerInstance);
  ReadSetting(params, "scoreManagerInstance", scoreManagerInstance);
  ReadSetting(params, "InputControllerInstance", InputControllerInstance);
  ReadSetting(params, "admobManagerInstance", admobManagerInstance);
  ReadSetting(params, "StackManager", StackManager);
  ReadSetting(params, "MultiPlayerManager", MultiPlayerManager);
  ReadSetting(params, "DailyRewardManager", DailyRewardManager);
}

void SingletonClass::Awake() {
  const std::pair<const char*, const std::string*> managers[] = {
      {"sound", &soundManagerInstance}, {"score", &scoreManagerInstance}, {"input", &InputControllerInstance},
      {"admob", &admobManagerInstance}, {"stack", &StackManager},         {"online", &MultiPlayerManager},
      {"bonus", &DailyRewardManager},
  };
  World& world = GetWorld();
  for (auto& [tag, templatePath] : managers) {
    if (world.FindWithTag(tag)) continue;
    if (!world.Templates().Exists(*templatePath)) {
      LogWarning("persistent manager '" + std::string(tag) + "': no template '" + *templatePath + "'; skipped");
      continue;
    }
    Node* node = world.Instantiate(*templatePath);
    if (!node) continue;  // malformed: the template library logged why
    node->SetTag(tag);    // so that a later scene never makes a second one
    world.DontDestroyOnLoad(node);
  }
}

}  // namespace pondra
