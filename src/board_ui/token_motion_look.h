#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

class Node;

// How a moving token looks. A token that walks, leaves its yard or is sent back is drawn above
// every other token and marker while it moves (`raisedLayer`), hops once a square, and a token
// sent back flies along an arc to its yard; where it was hit a flash goes off, the board gives
// a shake and "Extra roll" shows. A token arriving home leaves a burst of light in the centre.
// All of it is looks only (`drawOffset`, `drawScale`, `raisedLayer`, effect nodes under
// "Board/Effects"): positions, layers and indices are the rules' own.
//
// Template: {"type": "TokenMotionLook"} on the board window's root.
class TokenMotionLook : public Component {
 public:
  static constexpr int kMovingLayer = 8;       // above stacked tokens (0 to 4) and hint markers (6)
  static constexpr double kHopSeconds = 0.12;  // one hop a square, as long as a step

  void Start() override;
  void OnDestroy() override;

 private:
  enum class Flight { None, Walk, Return };
  struct Watched {
    Ref<Node> token;
    Vec2 from;
    Vec2 last;
    double since = 0;
    Flight flight = Flight::None;
    bool wasActive = true;
  };
  struct Effect {
    Ref<Node> node;
    double born = 0;
    double life = 0;
    float grow = 0;  // scale gained over its life
    float rise = 0;  // units risen over its life
    std::uint8_t alpha = 255;
  };
  void BeforeDraw();
  void Follow(Watched& w, double now);
  void Land(Watched& w);
  void Burst(Vec2 at, const char* picture, Color color, float size, double life, float grow);
  void Banner(const char* text, Color color);
  void AnimateEffects(double now);

  std::vector<Watched> tokens_;
  std::vector<Effect> effects_;
  Ref<Node> board_;
  Ref<Node> effectsParent_;
  Vec3 boardRest_;
  double shakeUntil_ = 0;
  int hook_ = 0;
};

}  // namespace pondra
