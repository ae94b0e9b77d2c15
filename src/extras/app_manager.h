#pragma once

#include <string>
#include <vector>

#include "extras/app.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The "More Apps" window: a list of our other games, each row with a button that opens its
// store page. The names, icons and addresses are set on the window's template.
class AppManager : public Component, public ClassInstance<AppManager> {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  // Opens the store page of entry `Number` (0, 1 or 2); any other number does nothing.
  void DownloadNow(int Number);

  Ref<Node> ContentPanel;
  std::string rowTemplate = "More Apps/AppRow";
  std::vector<App> AppList;
  int NoOfApp = 0;
  std::vector<std::string> AppName;
  std::vector<std::string> AppIcon;     // picture names
  std::vector<std::string> storeLinks;  // the store pages of entries 0, 1 and 2
  float rowSpacing = 150;

 private:
  void BuildList();
  std::string contentPath_ = "Content/List";
};

}  // namespace pondra
