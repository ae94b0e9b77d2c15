#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/math_types.h"

namespace pondra {

class Node;
class PauseTable;

enum class Ease { Default, Linear, OutBack };
float ApplyEase(Ease ease, float t);

enum class TweenProperty { AnchoredPosition, LocalX, LocalY };

class TweenSystem;

// Returned by every tween call; chain the options:
//   tweens.MoveAnchored(node, to, 0.4).SetEase(Ease::OutBack).SetOnComplete(...)
class TweenHandle {
 public:
  TweenHandle(TweenSystem* system, std::uint64_t id) : system_(system), id_(id) {}
  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetLoopPingPong();  // endless back-and-forth
  TweenHandle& SetOnComplete(std::function<void()> done);
  void Cancel();
  bool IsRunning() const;
  std::uint64_t Id() const { return id_; }

 private:
  TweenSystem* system_;
  std::uint64_t id_;
};

// Tweens of one world. A tween starts from the property's value at its (game-time) start and is
// applied once per frame in the tween pass; a finished one snaps to its end and then calls back.
class TweenSystem {
 public:
  explicit TweenSystem(std::function<double()> now) : now_(std::move(now)) {}

  TweenHandle MoveAnchored(Node& node, Vec3 to, double seconds);
  TweenHandle MoveLocalX(Node& node, float to, double seconds);
  TweenHandle MoveLocalY(Node& node, float to, double seconds);
  void CancelAll(Node& node);
  bool IsTweening(const Node& node) const;

  void RunPass(double frameTime);
  std::size_t LiveCount() const { return tweens_.size(); }

  // The world's paused subtrees: a tween of a node standing in one keeps the value it had when
  // the subtree stopped, and one started there counts its time from that moment.
  void UsePauses(const PauseTable* pauses) { pauses_ = pauses; }
  // A subtree has just been paused / resumed at game time `now` (the resumed tweens go on with the
  // time they had left).
  void HoldFrozen();
  void ReleaseThawed(double now);

 private:
  friend class TweenHandle;
  struct Tween {
    std::uint64_t id;
    std::weak_ptr<Node> node;
    const Node* nodeKey;
    TweenProperty property;
    Vec3 from;
    Vec3 to;
    double start;
    double duration;
    Ease ease = Ease::Default;
    bool pingPong = false;
    bool cancelled = false;
    bool held = false;  // its node's clock stopped at heldSince
    double heldSince = 0;
    std::function<void()> onComplete;
  };
  TweenHandle Add(Node& node, TweenProperty property, Vec3 to, double seconds);
  Tween* FindTween(std::uint64_t id);
  const Tween* FindTween(std::uint64_t id) const;
  static std::uint64_t NextTweenId();
  static void ApplyValue(Node& node, TweenProperty property, const Vec3& value);
  // Advances `t` to `time`; true when it has finished (and has been snapped to its end).
  static bool Advance(Tween& t, Node& node, double time);

  // True (and the tween marked held) when the tween's node stands in a paused subtree.
  bool Frozen(Tween& t);
  // The game time of `node`'s own clock: the world's, or the moment its subtree stopped.
  double ClockOf(const Node& node) const;

  std::function<double()> now_;
  const PauseTable* pauses_ = nullptr;
  std::vector<Tween> tweens_;
  bool inPass_ = false;
  std::size_t compactAt_ = 16;
};

}  // namespace pondra
