#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// A notice line: types the texts of `Notification` one character every 0.125 s, holds each for
// 1 s, clears and goes on with the next, from the first again after the last, for as long as its
// object exists.
class TruthAndDare : public Component {
 public:
  static constexpr double kCharacterSeconds = 0.125;
  static constexpr double kHoldSeconds = 1.0;

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  std::vector<std::string> Notification;
  Ref<Node> NotiText;
  int count = 0;

 private:
  Routine TypeNotices();
  std::string textPath_ = "Text";
};

}  // namespace pondra
