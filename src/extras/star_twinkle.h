#pragma once

#include "platform/core/component.h"

namespace pondra {

// The star effect's motion: every child star bobs up and down, neighbours out of step.
class StarTwinkle : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Start() override;

  double period = 0.6;  // seconds of one rise
  float lift = 14;      // canvas units
};

}  // namespace pondra
