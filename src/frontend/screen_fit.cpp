#include "frontend/screen_fit.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kDesignedWidth = 720, kDesignedHeight = 1280;
}

void ScreenFit::Configure(const nlohmann::json& params) {
  std::string fit = fit_;
  ReadSetting(params, "fit", fit);
  SetFit(fit);
}

void ScreenFit::SetFit(std::string fit) {
  if (fit != "fill" && fit != "top" && fit != "bottom" && fit != "inside") {
    LogWarning("ScreenFit: unknown fit '" + fit + "'; the node fills the screen");
    fit = "fill";
  }
  fit_ = std::move(fit);
  fittedFor_ = {0, 0};
}

void ScreenFit::Start() {
  designed_ = GetNode().anchoredPosition;
  Update();
}

void ScreenFit::Update() {
  Vec2 canvas = GetWorld().Platform().CanvasSize();
  if (canvas.x == fittedFor_.x && canvas.y == fittedFor_.y) return;
  fittedFor_ = canvas;
  Fit(canvas);
}

void ScreenFit::Fit(Vec2 canvas) {
  Node& n = GetNode();
  Vec2 half{std::max(canvas.x, kDesignedWidth) / 2, std::max(canvas.y, kDesignedHeight) / 2};
  if (fit_ == "fill") {
    n.size = {2 * half.x, 2 * half.y};
  } else if (fit_ == "top" || fit_ == "bottom") {
    float edge = half.y - n.size.y / 2;
    n.anchoredPosition.y = fit_ == "top" ? edge : -edge;
  } else {
    // Along an axis the screen is longer than designed: spread with it (a circle near the left
    // edge of the column stays near the left edge of a wide screen), then keep the whole of it
    // inside, where the designed canvas let it stand past the edge.
    auto place = [](float designed, float size, float screenHalf, float designedHalf) {
      if (screenHalf <= designedHalf) return designed;
      float room = std::max(0.0f, screenHalf - size / 2);
      return std::clamp(designed * screenHalf / designedHalf, -room, room);
    };
    n.anchoredPosition.x = place(designed_.x, n.size.x, half.x, kDesignedWidth / 2);
    n.anchoredPosition.y = place(designed_.y, n.size.y, half.y, kDesignedHeight / 2);
  }
}

}  // namespace pondra
