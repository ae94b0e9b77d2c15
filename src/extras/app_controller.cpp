/*
 * Resolves the configured paths of a list row to node references, so that the list's builder can
 * fill the row without knowing its layout.
 */
#include "extras/app_controller.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void AppController::Configure(const nlohmann::json& params) {
  ReadSetting(params, "App", iconPath_);
  ReadSetting(params, "Download", downloadPath_);
  ReadSetting(params, "Name", namePath_);
}

void AppController::Awake() {
  auto find = [this](const std::string& path) {
    Node* n = GetNode().Find(path);
    // A path without a node is logged and gives an empty reference.
    if (!n) LogError("more-apps row: no '" + path + "'");
    return n ? n->AsRef() : Ref<Node>();
  };
  App = find(iconPath_);
  Download = find(downloadPath_);
  Name = find(namePath_);
}

}  // namespace pondra
