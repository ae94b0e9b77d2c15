#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/math_types.h"

namespace pondra {

// Keeps a node fitted to the screen's shape (`PlatformServices::CanvasSize`), which follows the
// window or page: the canvas is wider than 720 units on a landscape screen and taller than 1280
// on a tall phone. "fill" sizes the node to the whole canvas (a screen's background); "top" and
// "bottom" keep it against that edge (a banner); "inside" spreads a decoration with a screen
// longer than designed, kept whole inside it.
//
// Template: {"type": "ScreenFit", "fit": "fill" | "top" | "bottom" | "inside"}.
class ScreenFit : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void SetFit(std::string fit);
  void Start() override;
  void Update() override;

 private:
  void Fit(Vec2 canvas);

  std::string fit_ = "fill";
  Vec3 designed_;  // the template's position, on the 720 x 1280 canvas
  Vec2 fittedFor_{0, 0};
};

}  // namespace pondra
