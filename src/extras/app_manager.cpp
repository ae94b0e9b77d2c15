#include "extras/app_manager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "extras/app_controller.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void AppManager::Configure(const nlohmann::json& params) {
  ReadSetting(params, "ContentPanel", contentPath_);
  ReadSetting(params, "rowTemplate", rowTemplate);
  ReadSetting(params, "NoOfApp", NoOfApp);
  AppendTextSettings(params, "AppName", AppName);
  AppendTextSettings(params, "AppIcon", AppIcon);
  AppendTextSettings(params, "storeLinks", storeLinks);
  ReadSetting(params, "rowSpacing", rowSpacing);
}

void AppManager::Awake() {
  if (Node* panel = GetNode().Find(contentPath_))
    ContentPanel = panel->AsRef();
  else
    LogError("More Apps: no list container at '" + contentPath_ + "'");
}

void AppManager::Start() {
  RegisterAsInstance();
  BuildList();
}

void AppManager::BuildList() {
  int count = NoOfApp;
  int known = static_cast<int>(std::min(AppName.size(), AppIcon.size()));
  if (count > known) {
    // A count larger than its lists would read past their ends: show only the complete entries.
    LogWarning("More Apps: NoOfApp is " + std::to_string(count) + " but only " + std::to_string(known) +
               " names and icons are set; showing " + std::to_string(known));
    count = known;
  }
  for (int i = 0; i < count; ++i)
    AppList.emplace_back(AppName[static_cast<std::size_t>(i)], i, AppIcon[static_cast<std::size_t>(i)]);

  Node* panel = ContentPanel.Get();
  if (!panel) return;
  std::weak_ptr<Component> self = weak_from_this();
  for (const App& app : AppList) {
    Node* row = GetWorld().Instantiate(rowTemplate, panel, app.AppName);
    if (!row) return;  // the template library said why
    auto* controller = row->GetComponent<AppController>();
    if (!controller) {
      LogError("More Apps: row template '" + rowTemplate + "' has no AppController");
      return;
    }
    row->anchoredPosition.y -= rowSpacing * static_cast<float>(app.AppID);
    row->localScale = {1, 1, 1};
    if (Node* name = controller->Name.Get(); name && name->text) name->text->text = app.AppName;
    if (Node* icon = controller->App.Get(); icon && icon->image) icon->image->picture = app.AppIcon;
    controller->AppNumber = app.AppID;
    if (Node* download = controller->Download.Get(); download && download->button)
      download->button->AddListener([self, number = controller->AppNumber] {
        if (auto live = self.lock(); live && !live->IsDestroyed()) static_cast<AppManager*>(live.get())->DownloadNow(number);
      });
  }
}

void AppManager::DownloadNow(int Number) {
  // The size check matters when fewer than three addresses are set: with two, number 2 is refused
  // instead of read past the end.
  if (Number < 0 || Number > 2 || Number >= static_cast<int>(storeLinks.size())) return;
  GetWorld().Platform().OpenUrl(storeLinks[static_cast<std::size_t>(Number)]);
}

}  // namespace pondra
