#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// One row of the more-apps list: the icon, the name and the download button of one entry.
class AppController : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  Ref<Node> App;       // the icon image
  Ref<Node> Download;  // the button
  Ref<Node> Name;      // the text
  int AppNumber = 0;

 private:
  std::string iconPath_ = "Icon";
  std::string downloadPath_ = "Download";
  std::string namePath_ = "Name";
};

}  // namespace pondra
