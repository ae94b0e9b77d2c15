#include "frontend/singleton_class.h"

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

void SingletonClass::Configure(const nlohmann::json& params) {
  soundManagerInstance = params.value("soundManagerInstance", soundManagerInstance);
  scoreManagerInstance = params.value("scoreManagerInstance", scoreManagerInstance);
  InputControllerInstance = params.value("InputControllerInstance", InputControllerInstance);
  admobManagerInstance = params.value("admobManagerInstance", admobManagerInstance);
  StackManager = params.value("StackManager", StackManager);
  MultiPlayerManager = params.value("MultiPlayerManager", MultiPlayerManager);
  DailyRewardManager = params.value("DailyRewardManager", DailyRewardManager);
}

void SingletonClass::Awake() {
  const std::pair<const char*, const std::string*> managers[] = {
      {"sound", &soundManagerInstance}, {"score", &scoreManagerInstance}, {"input", &InputControllerInstance},
      {"admob", &admobManagerInstance}, {"stack", &StackManager},          {"online", &MultiPlayerManager},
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
